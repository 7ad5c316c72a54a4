#pragma once

#include <string>
#include <string_view>

namespace runtime::forms {

// Writes "PROGRAM: LINE" on the standard error stream, the form of every
// line by which the program says why it cannot run, or runs without a part
// of the desktop: run_program writes them before Qt starts, and the run's
// watch once it has.
void write_program_line(std::string_view program_name, std::string_view line);

// The window has been shown and was neither painted nor taken by a window
// manager, and nothing the process waits on is to blame.
std::string window_not_shown_line();

// Qt's shut-down, after the event loop has ended, hung.
std::string shut_down_line();

}  // namespace runtime::forms
