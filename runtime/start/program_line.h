#pragma once

#include <string_view>

namespace runtime::start {

// Writes "PROGRAM: LINE" on the standard error stream, the form of every
// line by which the program says why it cannot run, or runs without a part
// of the desktop: run_program writes them before Qt starts, and the run's
// watch once it has, each taken from the table in lines.h.
void write_program_line(std::string_view program_name, std::string_view line);

}  // namespace runtime::start
