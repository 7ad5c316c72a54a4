#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/start/lines.h"

namespace runtime::start {

// The command line and the environment as the start finds them, read once
// before Qt starts and passed to each step, so that no step reads the
// environment itself. Qt's -platform and -display apply over QT_QPA_PLATFORM
// and DISPLAY, as Qt applies them.
struct Session {
  // The answer where the command line needs no window, else empty: the usage
  // for -h/--help or "NAME VERSION" for -v/--version, for the standard output
  // with exit code 0; for an option that neither the program nor Qt takes, or
  // an argument, a line that says so and the usage, for the standard error
  // stream with usage_exit_code.
  std::string answer;
  int exit_code = 0;
  // Russian where the messages locale is Russian, English otherwise.
  Language language = Language::english;
  // -platform, else QT_QPA_PLATFORM, and the platforms it names in order,
  // without their options, read as Qt reads it (qt_facts.h).
  std::string platform;
  std::vector<std::string> platforms_named;
  // -display, else DISPLAY; WAYLAND_DISPLAY and XDG_RUNTIME_DIR, empty where
  // unset; and whether XDG_SESSION_TYPE is "wayland".
  std::string x_display;
  std::string wayland_display;
  std::string runtime_directory;
  bool wayland_session = false;
  // As settled_session_bus_address settles it; a bus left out as silent
  // keeps its address here, as nothing connects to it again.
  std::string bus_address;
  // Whether a desktop announced the start: DESKTOP_STARTUP_ID on X,
  // XDG_ACTIVATION_TOKEN on Wayland.
  bool announced = false;
  // Whether QT_FATAL_WARNINGS or QT_FATAL_CRITICALS asks Qt to end the
  // process on a message. Qt 6.4 and 6.8 read each as the count of the
  // message that is fatal (checked_var_value in qlogging.cpp): a number from
  // 1 up, or any other text but an empty one, which counts as 1.
  bool qt_messages_may_be_fatal = false;
  // Those of Qt's scale variables that are set, as "NAME=VALUE NAME=VALUE".
  std::string scale_settings;
};

// Reads the options in the fashion of Qt's QCommandLineParser, a single dash
// the same as a double one as to Qt. Qt's own options (qt_facts.h) are
// accepted and left in argv for the application object, which takes them;
// --help must work where no display can be reached.
Session read_session(int argc, const char* const* argv, std::string_view name,
                     std::string_view version, std::string_view summary);

}  // namespace runtime::start
