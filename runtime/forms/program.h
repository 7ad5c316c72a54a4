#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "runtime/forms/design.h"
#include "runtime/forms/exit_codes.h"
#include "runtime/forms/form.h"

namespace runtime::forms {

// Gives the window a program opens with its code. form is the window the
// backend made from the program's startup_design, and outlives the code;
// decimal_separator is the user's, in UTF-8, for the window's own
// formatting.
using StartupFormFactory = std::unique_ptr<FormCode> (*)(Form& form,
                                                         std::string_view decimal_separator);

// Everything run_program needs to know about a program. Texts are UTF-8.
struct ProjectDescription {
  // The executable's name: the application name, and how messages on the
  // terminal begin.
  std::string_view name;
  // The program's title, as run-time error reports show it.
  std::string_view title;
  std::string_view version;
  // What the program does, in one line, for its usage.
  std::string_view summary;
  // The id of the program's desktop entry, its file name without ".desktop",
  // by which a Wayland desktop finds the program's name and icon.
  std::string_view desktop_file_name;
  // The window icon, one XPM picture per size, as an XPM file's array. A
  // Windows build takes its icon from its resources instead.
  std::span<const char* const* const> icon_pictures;
  // The window the program opens with, and its code.
  const WindowDesign& startup_design;
  StartupFormFactory create_startup_form;
};

// Runs a program: reads its command line, creates the application with the
// program's identity and Qt's own options, shows the start-up window and runs
// the event loop until the window is closed, or destroyed by another client.
// argc and argv are main's. Returns 0 after the window went or --help or
// --version answered, usage_exit_code for a command line the program does not
// take, and error_exit_code after a run-time error ended the run or the start
// was refused. A refusal is one line on the standard error stream: no display
// can be reached; a display, bus or file that the start waits on makes no
// progress for ten seconds; Qt's platform shows the window to nobody; no font
// draws its texts; at the scale in force, the window cannot be made or its
// texts read; a resource limit leaves less than the start needs; an exception
// escapes; the answer to --help or --version cannot be written. A lost display
// later, and a shut-down that hangs for ten seconds, end the run with one line
// too. A silent session bus, or screen readers' bus, is left out, as one line
// says. Each backend defines it; the build links one.
int run_program(const ProjectDescription& project, int argc, char** argv);

}  // namespace runtime::forms
