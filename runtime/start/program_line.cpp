#include "runtime/start/program_line.h"

#include <cstdio>
#include <string>

#include "runtime/start/quoted_text.h"

namespace runtime::forms {

void write_program_line(std::string_view program_name, std::string_view line) {
  // A value the line quotes may hold a newline, which would split the line.
  const std::string escaped = start::escape_control_characters(line);
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(program_name.size()), program_name.data(),
               static_cast<int>(escaped.size()), escaped.data());
}

std::string window_not_shown_line() {
  return "окно не появилось на экране (the window did not appear on the screen)";
}

std::string shut_down_line() {
  return "завершение зависло, программа закрыта принудительно "
         "(shutting down hung; the program was ended)";
}

}  // namespace runtime::forms
