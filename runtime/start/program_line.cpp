#include "runtime/start/program_line.h"

#include <cstdio>
#include <string>

#include "runtime/start/quoted_text.h"

namespace runtime::start {

void write_program_line(std::string_view program_name, std::string_view line) {
  // A value the line quotes may hold a newline, which would split the line.
  const std::string escaped = escape_control_characters(line);
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(program_name.size()), program_name.data(),
               static_cast<int>(escaped.size()), escaped.data());
}

}  // namespace runtime::start
