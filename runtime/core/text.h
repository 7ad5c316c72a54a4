#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {

// A 16-bit integer as text with a sign position: a space before a value of 0
// or more, a minus sign before a negative one. 7 gives " 7", -3 gives "-3".
std::string number_to_text(std::int16_t value);

// left followed by right. Texts are UTF-8 throughout.
std::string join(std::string_view left, std::string_view right);

}  // namespace runtime
