#pragma once

#include <string>
#include <vector>

#include "runtime/start/command_line.h"
#include "runtime/start/lines.h"

namespace runtime::start {

// The desktop session as the start finds it: the command line and the
// environment, read once at the top of the start and passed to each step
// that needs them, so that no step reads the environment itself. Qt's
// -platform and -display options are applied over QT_QPA_PLATFORM and
// DISPLAY, as Qt applies them. The environment is written only where Qt or
// libdbus must read a value there: the session bus's address (session_bus.h).
struct Session {
  Language language = Language::english;
  // -platform, or else QT_QPA_PLATFORM, as given, and the platforms it names,
  // in order, without their options, read as Qt reads it (qt_facts.h).
  std::string platform;
  std::vector<std::string> platforms_named;
  // -display, or else DISPLAY.
  std::string x_display;
  // WAYLAND_DISPLAY and XDG_RUNTIME_DIR, empty where unset, and whether
  // XDG_SESSION_TYPE is "wayland".
  std::string wayland_display;
  std::string runtime_directory;
  bool wayland_session = false;
  // As settled_session_bus_address settles it. A bus left out later, as
  // silent, keeps its address here: nothing connects to it again.
  std::string bus_address;
  // Whether a desktop announced the start: DESKTOP_STARTUP_ID on X, or its
  // successor on Wayland, XDG_ACTIVATION_TOKEN.
  bool announced = false;
  // Whether QT_FATAL_WARNINGS or QT_FATAL_CRITICALS asks Qt to end the
  // process on a message. Qt 6.4 and 6.8 read each as a count, the message
  // of that number being fatal (checked_var_value and isFatal in
  // qlogging.cpp): a number from 1 up, or any other text but an empty one,
  // which counts as 1; 0 and a negative number ask nothing.
  bool qt_messages_may_be_fatal = false;
  // Those of Qt's scale variables that are set (qt_facts.h), as
  // "NAME=VALUE NAME=VALUE"; empty where none is.
  std::string scale_settings;
};

Session read_session(const CommandLine& command_line);

}  // namespace runtime::start
