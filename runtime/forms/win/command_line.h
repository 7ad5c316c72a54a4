#pragma once

#include <string>
#include <string_view>

namespace runtime::forms::win {

// What the program's command line asks for. A Windows program takes none of
// Qt's options, and so only the program's own.
struct CommandLine {
  // Set when the command line is answered without a window: the exit code,
  // and the text for the standard output (after 0) or the standard error
  // stream (after usage_exit_code).
  bool answered = false;
  int exit_code = 0;
  std::string text;
};

// Reads the program's options as the Qt build reads its own (the forms
// layer's command_line.h, in the fashion of Qt's QCommandLineParser with
// single-dash words as long options): -h/--help prints the usage and
// -v/--version "NAME VERSION", both ending with 0; an option the program
// does not take, or an argument, gives one line that says so and the usage,
// to end with usage_exit_code. A single dash and a double dash are the same;
// "--" ends the options. argv is main's, UTF-8.
CommandLine read_command_line(int argc, const char* const* argv, std::string_view name,
                              std::string_view version, std::string_view summary);

}  // namespace runtime::forms::win
