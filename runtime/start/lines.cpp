#include "runtime/start/lines.h"

#include <cstdio>

namespace runtime::start {

std::string line_in(Language language, const Line& line,
                    std::initializer_list<std::string_view> values) {
  const std::string_view text = language == Language::russian ? line.russian : line.english;
  std::string filled;
  // Every brace opens a value's place, "{N}", as the table is checked.
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '{') {
      filled += text[at];
      continue;
    }
    const auto index = static_cast<std::size_t>(text[at + 1] - '1');
    if (index < values.size()) filled += values.begin()[index];
    at += 2;
  }
  return filled;
}

void write_program_line(std::string_view program_name, std::string_view line) {
  static constexpr std::string_view named = "\n\t\r\\", names = "ntr\\";
  std::string escaped;
  for (const char character : line) {
    const auto byte = static_cast<unsigned char>(character);
    if (const std::size_t at = named.find(character); at != std::string_view::npos) {
      escaped += '\\';
      escaped += names[at];
    } else if (byte < 0x20 || byte == 0x7f) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      escaped += hex;
    } else {
      escaped += character;
    }
  }
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program_name.size()), program_name.data(),
               escaped.c_str());
}

}  // namespace runtime::start
