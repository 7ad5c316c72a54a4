#pragma once

#include <string>

#include "runtime/forms/exit_codes.h"

namespace runtime::start {

// What the program's command line asks for, read before Qt starts, since
// --help and --version must work where no display can be reached.
struct CommandLine {
  // Set when the command line is answered without a window: the exit code,
  // and the text for the standard output (after 0) or the standard error
  // stream (after usage_exit_code).
  bool answered = false;
  int exit_code = 0;
  std::string text;
  // Qt's own -platform and -display options, which choose the display that
  // Qt will connect to and so the one the display check must try; empty
  // when not given.
  std::string platform;
  std::string x_display;
};

// Reads the program's options, in the fashion of Qt's QCommandLineParser:
// -h/--help prints the usage and -v/--version "NAME VERSION", both ending
// with 0; an option that neither the program nor Qt takes, or an argument,
// gives one line that says so and the usage, to end with usage_exit_code.
// Qt's own options (-style, -platform, -reverse, ...) are accepted and left
// in argv for the application object, which takes them. A single dash and a
// double dash are the same, as they are to Qt.
CommandLine read_command_line(int argc, const char* const* argv, const std::string& name,
                              const std::string& version, const std::string& summary);

}  // namespace runtime::start
