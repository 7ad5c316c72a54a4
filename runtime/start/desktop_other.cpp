#include <QAbstractNativeEventFilter>

#include "runtime/start/desktop.h"
#include "runtime/start/lines.h"
#include "runtime/start/start_limits.h"

// Where Qt's platform is neither X11 nor Wayland, it finds its display and
// session bus itself, and the lines name no display. Without Unix resource
// limits, none is checked.
namespace runtime::start {

std::optional<std::string> display_missing(const Session&) {
  return std::nullopt;
}

std::string display_unreachable_line(const Session& session) {
  return line_in(session.language, lines::display_unreachable);
}

std::string stalled_line(const Session& session, const std::vector<Wait>&, bool window_shown) {
  return line_in(session.language, window_shown ? lines::window_not_shown : lines::display_silent);
}

std::optional<std::string> display_lost_line(const Session&, const QString&) {
  return std::nullopt;
}

std::unique_ptr<QAbstractNativeEventFilter> watch_window_on_x(QWidget&, std::function<void()>) {
  return nullptr;
}

std::string settled_session_bus_address(std::string_view address, std::string_view) {
  return std::string(address);
}

SessionBus settle_session_bus(const std::string&, std::chrono::milliseconds) {
  return SessionBus::answers;
}

std::jthread preload_fonts(const Session&) {
  return {};
}

std::optional<std::string> meet_start_limits(Language) {
  return std::nullopt;
}

}  // namespace runtime::start
