#include "runtime/start/session.h"

#include <QByteArray>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "runtime/start/desktop.h"
#include "runtime/start/qt_facts.h"

namespace runtime::start {
namespace {

// The one place that the start reads the environment: a variable's value, or
// nothing where it is not set.
const char* variable(std::string_view name) {
  return std::getenv(std::string(name).c_str());
}

std::string_view environment(std::string_view name) {
  const char* value = variable(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

std::vector<std::string> platforms_in(std::string_view rest) {
  std::vector<std::string> platforms;
  while (!rest.empty()) {
    std::string_view entry = rest.substr(0, rest.find(';'));
    rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
    entry.remove_prefix(std::min(entry.size(), entry.find_first_not_of(':')));
    std::string name(entry.substr(0, entry.find(':')));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char character) {
      return static_cast<char>(std::tolower(character));
    });
    if (!name.empty()) platforms.push_back(std::move(name));
  }
  return platforms;
}

// Qt's own reading of the count, with Qt's own parse of the number.
bool asks_fatal(std::string_view name) {
  const QByteArray value(variable(name));
  bool is_number = false;
  const int count = value.toInt(&is_number, 0);
  return is_number ? count > 0 : !value.isEmpty();
}

std::string scale_settings() {
  std::string settings;
  for (const std::string_view name : qt_facts::scale_variables) {
    const char* value = variable(name);
    if (value == nullptr) continue;
    if (!settings.empty()) settings += ' ';
    settings.append(name).append("=").append(value);
  }
  return settings;
}

}  // namespace

Session read_session(const CommandLine& command_line) {
  Session session;
  session.language =
      messages_language(environment("LC_ALL"), environment("LC_MESSAGES"), environment("LANG"));
  session.platform = command_line.platform.empty()
                         ? std::string(environment(qt_facts::platform_variable))
                         : command_line.platform;
  session.platforms_named = platforms_in(session.platform);
  session.x_display =
      command_line.x_display.empty() ? std::string(environment("DISPLAY")) : command_line.x_display;
  session.wayland_display = environment("WAYLAND_DISPLAY");
  session.wayland_session = environment(qt_facts::wayland_session_variable) == "wayland";
  session.runtime_directory = environment("XDG_RUNTIME_DIR");
  session.bus_address = settled_session_bus_address(environment("DBUS_SESSION_BUS_ADDRESS"),
                                                    session.runtime_directory);
  session.announced =
      variable("DESKTOP_STARTUP_ID") != nullptr || variable("XDG_ACTIVATION_TOKEN") != nullptr;
  session.qt_messages_may_be_fatal =
      asks_fatal("QT_FATAL_WARNINGS") || asks_fatal("QT_FATAL_CRITICALS");
  session.scale_settings = scale_settings();
  return session;
}

}  // namespace runtime::start
