#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/start/lines.h"

namespace runtime::start {

// The command line and the environment, read once before Qt starts and
// passed to each step, so that no step reads the environment itself.
struct Session {
  // What a command line that needs no window gets, else empty: the usage or
  // "NAME VERSION" for the standard output with exit code 0, or a usage
  // error for the standard error stream with usage_exit_code.
  std::string answer;
  int exit_code = 0;
  // Russian where the messages locale is Russian, English otherwise.
  Language language = Language::english;
  // -platform, else QT_QPA_PLATFORM; and the platforms Qt will try, in order,
  // as Qt chooses them (qt_facts.h), without their options.
  std::string platform;
  std::vector<std::string> platforms;
  // -display, else DISPLAY; WAYLAND_DISPLAY, else libwayland's "wayland-0",
  // and its socket, in XDG_RUNTIME_DIR unless a path, or empty.
  std::string x_display;
  std::string wayland_display;
  std::string wayland_socket;
  // As settled_session_bus_address settles it.
  std::string bus_address;
  // DESKTOP_STARTUP_ID or XDG_ACTIVATION_TOKEN is set.
  bool announced = false;
  // QT_FATAL_WARNINGS or QT_FATAL_CRITICALS asks Qt to end the process on a
  // message: Qt 6.4 and 6.8 read a number from 1 up, or any other text but an
  // empty one, as the count of the fatal message (qlogging.cpp).
  bool qt_messages_may_be_fatal = false;
  // Qt's scale variables that are set, as "NAME=VALUE NAME=VALUE".
  std::string scale_settings;
};

// Reads the options as Qt's QCommandLineParser does, a single dash the same
// as a double one. Qt's own options (qt_facts.h) are accepted and left in
// argv for Qt; --help works where no display can be reached.
Session read_session(int argc, const char* const* argv, std::string_view name,
                     std::string_view version, std::string_view summary);

}  // namespace runtime::start
