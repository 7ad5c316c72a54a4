#include "runtime/start/program_line.h"

#include <cstdio>

namespace runtime::forms {

void write_program_line(std::string_view program_name, std::string_view line) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(program_name.size()), program_name.data(),
               static_cast<int>(line.size()), line.data());
}

}  // namespace runtime::forms
