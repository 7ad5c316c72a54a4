#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/start/desktop.h"
#include "runtime/start/lines.h"
#include "runtime/start/qt_facts.h"
#include "runtime/start/session_bus.h"

namespace runtime::start {
namespace {

// The platforms Qt will try, in order, as Qt chooses them (qt_facts.h). It
// is a prediction because the line must name the display before Qt is given
// the chance to hang on it; once Qt runs, the program reads the platform Qt
// chose instead (QGuiApplication::platformName, as display_lost_line does).
std::vector<std::string> platforms_qt_would_try(const Session& session) {
  if (!session.platform.empty()) return session.platforms_named;
  std::vector<std::string> platforms;
  if (!session.wayland_display.empty() || session.wayland_session)
    platforms.emplace_back("wayland");
  if (!session.x_display.empty()) platforms.emplace_back("xcb");
  return platforms;
}

bool is_wayland(const std::string& platform) {
  return platform.starts_with("wayland");
}

// A compositor listens on a socket named by WAYLAND_DISPLAY (wayland-0 by
// default), relative to XDG_RUNTIME_DIR unless the name is a path.
std::string wayland_display(const Session& session) {
  return session.wayland_display.empty() ? "wayland-0" : session.wayland_display;
}

std::optional<std::string> wayland_socket_path(const Session& session) {
  std::string display = wayland_display(session);
  if (display.front() == '/') return display;
  if (session.runtime_directory.empty()) return std::nullopt;
  return session.runtime_directory + "/" + display;
}

std::string unreachable_line(const Session& session, const std::string& platform) {
  if (platform == "xcb")
    return line_in(session.language, lines::x_unreachable, {session.x_display});
  if (is_wayland(platform))
    return line_in(session.language, lines::wayland_unreachable, {wayland_display(session)});
  return line_in(session.language, lines::platform_unusable, {platform});
}

// Whether a socket's peer is an X server: a Unix socket in /tmp/.X11-unix,
// abstract or not, or TCP port 6000 and the display numbers after it, where
// X servers listen.
std::optional<std::string> x_display_of(const Wait& wait) {
  std::string display = ":";
  if (wait.port >= 6000 && wait.port < 6100)
    return display.append(std::to_string(wait.port - 6000));
  std::string_view path = wait.address;
  if (path.starts_with("@")) path.remove_prefix(1);
  constexpr std::string_view x_sockets = "/tmp/.X11-unix/X";
  if (wait.port != 0 || !path.starts_with(x_sockets)) return std::nullopt;
  return display.append(path.substr(x_sockets.size()));
}

bool is_display_socket(const Session& session, const Wait& wait) {
  return x_display_of(wait) || (wait.port == 0 && wait.address == wayland_socket_path(session));
}

std::string socket_line(const Session& session, const Wait& wait) {
  if (const std::optional<std::string> number = x_display_of(wait))
    return line_in(session.language, lines::x_silent,
                   {session.x_display.empty() ? *number : session.x_display});
  if (wait.port == 0 && wait.address == wayland_socket_path(session))
    return line_in(session.language, lines::wayland_silent, {wayland_display(session)});
  if (wait.port == 0 && !wait.address.empty() &&
      wait.address == session_bus_socket_name(session.bus_address))
    return line_in(session.language, lines::bus_silent);
  const std::string peer =
      wait.port == 0 ? wait.address : wait.address + ":" + std::to_string(wait.port);
  return line_in(session.language, lines::socket_silent, {peer});
}

// Watches X events for the destruction of one window.
class DestructionWatch : public QAbstractNativeEventFilter {
 public:
  explicit DestructionWatch(QWidget& window) : window_(&window) {}

  bool nativeEventFilter(const QByteArray& event_type, void* message, qintptr*) override {
    if (event_type != "xcb_generic_event_t" || window_.isNull()) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event that another client sent.
    if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY) return false;
    const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
    if (window_->internalWinId() != 0 && destroyed->window == window_->internalWinId())
      window_->close();
    return false;
  }

 private:
  QPointer<QWidget> window_;
};

// The first 32-bit value of a window's property, or nothing where it is not
// set.
std::optional<std::uint32_t> cardinal_property(xcb_connection_t* connection, xcb_window_t window,
                                               xcb_atom_t property) {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ANY, 0, 1), nullptr);
  if (reply == nullptr) return std::nullopt;
  std::optional<std::uint32_t> value;
  if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
    value = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
  std::free(reply);
  return value;
}

xcb_atom_t atom(xcb_connection_t* connection, std::string_view name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t value = reply->atom;
  std::free(reply);
  return value;
}

// Watches the properties by which an X window manager says where it keeps a
// window: ICCCM's WM_STATE, whose first value is 3 for a window kept as an
// icon, and the window's workspace in EWMH's _NET_WM_DESKTOP, against the
// root window's _NET_CURRENT_DESKTOP; 0xFFFFFFFF is on every workspace.
class TakenWatch : public QAbstractNativeEventFilter {
 public:
  TakenWatch(QWidget& window, xcb_connection_t* connection, std::function<void()> taken)
      : window_(&window),
        connection_(connection),
        taken_(std::move(taken)),
        wm_state_(atom(connection, "WM_STATE")),
        desktop_(atom(connection, "_NET_WM_DESKTOP")),
        current_desktop_(atom(connection, "_NET_CURRENT_DESKTOP")) {}

  bool nativeEventFilter(const QByteArray& event_type, void* message, qintptr*) override {
    if (event_type != "xcb_generic_event_t" || window_.isNull() || !taken_) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* changed = static_cast<const xcb_property_notify_event_t*>(message);
    if (window_->internalWinId() == 0 || changed->window != window_->internalWinId() ||
        (changed->atom != wm_state_ && changed->atom != desktop_))
      return false;
    if (kept_out_of_sight(changed->window)) std::exchange(taken_, nullptr)();
    return false;
  }

 private:
  bool kept_out_of_sight(xcb_window_t window) {
    constexpr std::uint32_t iconic = 3;
    constexpr std::uint32_t every_workspace = 0xFFFFFFFF;
    if (cardinal_property(connection_, window, wm_state_) == iconic) return true;
    const std::optional<std::uint32_t> desktop = cardinal_property(connection_, window, desktop_);
    if (!desktop || *desktop == every_workspace) return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const std::optional<std::uint32_t> current =
        cardinal_property(connection_, screen->root, current_desktop_);
    return current && *current != *desktop;
  }

  QPointer<QWidget> window_;
  xcb_connection_t* connection_;
  std::function<void()> taken_;
  xcb_atom_t wm_state_;
  xcb_atom_t desktop_;
  xcb_atom_t current_desktop_;
};

}  // namespace

std::optional<std::string> display_missing(const Session& session) {
  if (!platforms_qt_would_try(session).empty()) return std::nullopt;
  if (!session.platform.empty())
    return line_in(session.language, lines::names_no_platform, {session.platform});
  return line_in(session.language, lines::no_display);
}

std::string display_unreachable_line(const Session& session) {
  std::string line;
  for (const std::string& platform : platforms_qt_would_try(session)) {
    if (!line.empty()) line += "; ";
    line += unreachable_line(session, platform);
  }
  return line;
}

std::string stalled_line(const Session& session, const std::vector<Wait>& waits,
                         bool window_shown) {
  // Files answer at once, but for one on a stalled mount or a FIFO without a
  // writer; fontconfig's, which the start reads as it loads the fonts, are
  // the ones a user's configuration can point anywhere.
  for (const Wait& wait : waits) {
    if (wait.on == Wait::On::file) return line_in(session.language, lines::fonts_silent);
  }
  for (const Wait& wait : waits) {
    if (wait.main_thread && wait.on == Wait::On::socket) return socket_line(session, wait);
  }
  // Where the main thread waits for another thread, the party is that
  // thread's. Qt's X event reader waits on the display all the time, even
  // while the display answers, so the display is named only where no other
  // thread waits on a party.
  const bool main_waits_for_thread = std::any_of(waits.begin(), waits.end(), [](const Wait& wait) {
    return wait.main_thread && wait.on == Wait::On::thread;
  });
  if (main_waits_for_thread) {
    const Wait* display = nullptr;
    for (const Wait& wait : waits) {
      if (wait.on != Wait::On::socket) continue;
      if (!is_display_socket(session, wait)) return socket_line(session, wait);
      if (display == nullptr) display = &wait;
    }
    if (display != nullptr) return socket_line(session, *display);
  }
  return line_in(session.language,
                 window_shown ? lines::window_not_shown : lines::start_gets_nowhere);
}

// Qt words a lost display in English only (qt_facts.h). Reading Qt's own
// words is what tells a lost display from anything else Qt says; a Qt that
// words it otherwise ends the run with its own line, which the environment
// faults test finds on either release.
bool tells_display_lost(const QString& message) {
  const QByteArray text = message.toUtf8();
  return text.startsWith(qt_facts::x11_connection_broke) ||
         text.startsWith(qt_facts::wayland_connection_broke);
}

std::string display_lost_line(const Session& session) {
  if (is_wayland(QGuiApplication::platformName().toStdString()))
    return line_in(session.language, lines::wayland_lost, {wayland_display(session)});
  return line_in(session.language, lines::x_lost, {session.x_display});
}

std::unique_ptr<QAbstractNativeEventFilter> close_when_destroyed_by_others(QWidget& window) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto watch = std::make_unique<DestructionWatch>(window);
  QCoreApplication::instance()->installNativeEventFilter(watch.get());
  return watch;
}

std::unique_ptr<QAbstractNativeEventFilter> notice_taken_out_of_sight(QWidget& window,
                                                                      std::function<void()> taken) {
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return nullptr;
  auto watch = std::make_unique<TakenWatch>(window, x11->connection(), std::move(taken));
  QCoreApplication::instance()->installNativeEventFilter(watch.get());
  return watch;
}

}  // namespace runtime::start
