#pragma once

#include <string>
#include <string_view>

namespace runtime::start {

// The text with every control character written as an escape, so that a
// line which quotes a value of the user's, such as DISPLAY or a command
// line's argument, stays one line whatever the value holds: a newline
// becomes "\n", a tab "\t", a carriage return "\r", a backslash "\\", and
// any other byte below 0x20, and DEL, "\xHH". Bytes from 0x80 up are left
// as they are, as they belong to UTF-8 text.
std::string escape_control_characters(std::string_view text);

}  // namespace runtime::start
