/*
 * Escapes text byte by byte: the switch handles the characters that have a short escape and goes
 * straight to the next one, so only the rest reach the test for hex escapes.
 */
#include "runtime/start/quoted_text.h"

namespace runtime::start {

std::string escape_control_characters(std::string_view text) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(text.size());
  for (const char character : text) {
    // Unsigned, since where char is signed a UTF-8 byte such as 0xd0 is negative and would pass
    // for a control character.
    const auto byte = static_cast<unsigned char>(character);
    switch (character) {
      case '\n':
        escaped += "\\n";
        continue;
      case '\t':
        escaped += "\\t";
        continue;
      case '\r':
        escaped += "\\r";
        continue;
      case '\\':
        escaped += "\\\\";
        continue;
      default:
        break;
    }
    if (byte < 0x20 || byte == 0x7f) {
      escaped += "\\x";
      escaped += digits[byte >> 4];
      escaped += digits[byte & 0xf];
    } else {
      escaped += character;
    }
  }
  return escaped;
}

}  // namespace runtime::start
