/*
 * Fills a two-language message template with values, and writes a finished line to standard error
 * under the program's name. Values go into the template raw; control characters are escaped only
 * as the line is written.
 */
#include "runtime/start/lines.h"

#include <cstdio>

namespace runtime::start {

std::string line_in(Language language, const Line& line,
                    std::initializer_list<std::string_view> values) {
  const std::string_view text = language == Language::russian ? line.russian : line.english;
  std::string filled;
  // Every brace opens a value's place, "{N}", as the table is checked.
  std::size_t done = 0;
  // With "a {1} b" and the value x, this copies "a ", adds x, and goes on 3 characters later at "
  // b".
  for (std::size_t at = 0; (at = text.find('{', done)) != text.npos; done = at + 3) {
    filled += text.substr(done, at - done);
    const auto index = static_cast<std::size_t>(text[at + 1] - '1');
    // A place beyond the values given is left empty.
    if (index < values.size()) filled += values.begin()[index];
  }
  return filled += text.substr(done);
}

void write_program_line(std::string_view program_name, std::string_view line) {
  // named and names run in parallel: a tab, at 1, gives 't'.
  static constexpr std::string_view named = "\n\t\r\\", names = "ntr\\", hex = "0123456789abcdef";
  std::string escaped;
  for (const char character : line) {
    const auto byte = static_cast<unsigned char>(character);
    if (const std::size_t at = named.find(character); at != named.npos) {
      escaped += {'\\', names[at]};
    } else if (byte < 0x20 || byte == 0x7f) {
      escaped += {'\\', 'x', hex[byte >> 4], hex[byte & 15]};
    } else {
      escaped += character;
    }
  }
  // The precision is needed because a string_view need not end in a NUL.
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program_name.size()), program_name.data(),
               escaped.c_str());
}

}  // namespace runtime::start
