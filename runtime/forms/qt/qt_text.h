#pragma once

#include <QString>
#include <string_view>

namespace runtime::forms {

// The program's texts are UTF-8 throughout; Qt's are UTF-16.
inline QString from_utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace runtime::forms
