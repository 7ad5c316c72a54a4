#include <QtGui/qguiapplication_platform.h>
#include <dbus/dbus.h>
#include <fontconfig/fontconfig.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <system_error>
#include <utility>

#include "runtime/start/desktop.h"
#include "runtime/start/lines.h"
#include "runtime/start/qt_facts.h"

namespace runtime::start {
namespace {

// An address of no transport that libdbus or GDBus knows.
constexpr const char* no_bus_address = "disabled:";

bool is_wayland(std::string_view platform) {
  return platform.starts_with("wayland");
}

// The line for a wait on a display's socket, or nothing. An X server listens
// in /tmp/.X11-unix, abstract or not, or on TCP ports from 6000.
std::optional<std::string> display_silent_line(const Session& session, const Wait& wait) {
  std::string_view path = wait.address;
  if (path.starts_with('@')) path.remove_prefix(1);
  if ((wait.port >= 6000 && wait.port < 6100) ||
      (wait.port == 0 && path.starts_with("/tmp/.X11-unix/X")))
    return line_in(session.language, lines::x_silent, {session.x_display});
  if (wait.port == 0 && !session.wayland_socket.empty() && wait.address == session.wayland_socket)
    return line_in(session.language, lines::wayland_silent, {session.wayland_display});
  return std::nullopt;
}

// The first entry's Unix socket, which libdbus tries first, as getpeername
// names it (an abstract one with '@'), or empty.
std::string bus_socket_name(const std::string& address) {
  DBusAddressEntry** entries = nullptr;
  int count = 0;
  if (!dbus_parse_address(address.c_str(), &entries, &count, nullptr)) return {};
  std::string name;
  if (count > 0 && std::string_view(dbus_address_entry_get_method(entries[0])) == "unix") {
    if (const char* path = dbus_address_entry_get_value(entries[0], "path"))
      name = path;
    else if (const char* abstract = dbus_address_entry_get_value(entries[0], "abstract"))
      name = std::string("@") + abstract;
  }
  dbus_address_entries_free(entries);
  return name;
}

template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype([](Reply* reply) { std::free(reply); })>;

// The first 32-bit value of a window's property, if set.
std::optional<std::uint32_t> cardinal_property(xcb_connection_t* connection, xcb_window_t window,
                                               xcb_atom_t property) {
  const Owned<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ANY, 0, 1), nullptr));
  if (reply == nullptr || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
    return std::nullopt;
  return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

xcb_atom_t atom(xcb_connection_t* connection, std::string_view name) {
  const Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr));
  return reply == nullptr ? xcb_atom_t{XCB_ATOM_NONE} : reply->atom;
}

// Qt's window states know no workspace, and openbox sets only _NET_WM_DESKTOP
// on a window it opens on another one, so the properties are read here.
// ICCCM's WM_STATE is 3 for an icon; EWMH's _NET_WM_DESKTOP is 0xFFFFFFFF
// for every workspace. An event's top bit marks one another client sent.
class XWindowWatch : public QAbstractNativeEventFilter {
 public:
  XWindowWatch(QWidget& window, xcb_connection_t* connection, std::function<void()> taken)
      : window_(&window),
        connection_(connection),
        taken_(std::move(taken)),
        wm_state_(atom(connection, "WM_STATE")),
        desktop_(atom(connection, "_NET_WM_DESKTOP")),
        current_desktop_(atom(connection, "_NET_CURRENT_DESKTOP")) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }

  bool nativeEventFilter(const QByteArray& event_type, void* message, qintptr*) override {
    if (event_type != "xcb_generic_event_t" || window_.isNull() || window_->internalWinId() == 0)
      return false;
    const auto id = static_cast<xcb_window_t>(window_->internalWinId());
    const auto kind = static_cast<const xcb_generic_event_t*>(message)->response_type & 0x7f;
    if (kind == XCB_DESTROY_NOTIFY &&
        static_cast<const xcb_destroy_notify_event_t*>(message)->window == id) {
      window_->close();
    } else if (kind == XCB_PROPERTY_NOTIFY && taken_) {
      const auto& changed = *static_cast<const xcb_property_notify_event_t*>(message);
      if (changed.window == id && (changed.atom == wm_state_ || changed.atom == desktop_) &&
          out_of_sight(id))
        std::exchange(taken_, nullptr)();
    }
    return false;
  }

 private:
  bool out_of_sight(xcb_window_t id) const {
    if (cardinal_property(connection_, id, wm_state_) == 3) return true;
    const std::optional<std::uint32_t> workspace = cardinal_property(connection_, id, desktop_);
    if (!workspace || *workspace == 0xFFFFFFFF) return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const std::optional<std::uint32_t> shown =
        cardinal_property(connection_, root, current_desktop_);
    return shown && *shown != *workspace;
  }

  QPointer<QWidget> window_;
  xcb_connection_t* connection_;
  std::function<void()> taken_;
  xcb_atom_t wm_state_, desktop_, current_desktop_;
};

// Null where the call cannot be sent, which counts as answered. Qt starts no
// service that nothing owns either.
DBusPendingCall* call(DBusConnection* connection, const char* destination, const char* path,
                      const char* interface, const char* member) {
  DBusMessage* message = dbus_message_new_method_call(destination, path, interface, member);
  if (message == nullptr) return nullptr;
  dbus_message_set_auto_start(message, false);
  DBusPendingCall* pending = nullptr;
  dbus_connection_send_with_reply(connection, message, &pending, DBUS_TIMEOUT_INFINITE);
  dbus_message_unref(message);
  return pending;
}

bool completed(DBusPendingCall* pending) {
  return pending == nullptr || dbus_pending_call_get_completed(pending);
}

}  // namespace

std::optional<std::string> display_missing(const Session& session) {
  if (!session.platforms.empty()) return std::nullopt;
  if (!session.platform.empty())
    return line_in(session.language, lines::names_no_platform, {session.platform});
  return line_in(session.language, lines::no_display);
}

std::string display_unreachable_line(const Session& session) {
  std::string line;
  for (const std::string& platform : session.platforms) {
    if (!line.empty()) line += "; ";
    if (platform == "xcb")
      line += line_in(session.language, lines::x_unreachable, {session.x_display});
    else if (is_wayland(platform))
      line += line_in(session.language, lines::wayland_unreachable, {session.wayland_display});
    else
      line += line_in(session.language, lines::platform_unusable, {platform});
  }
  return line;
}

std::string stalled_line(const Session& session, const std::vector<Wait>& waits,
                         bool window_shown) {
  // A file stalls only on a stalled mount or a FIFO without a writer, and
  // fontconfig's configuration is the one the user can point anywhere.
  if (std::ranges::find(waits, Wait::On::file, &Wait::on) != waits.end())
    return line_in(session.language, lines::fonts_silent);
  const auto main_waits_on = [](Wait::On on) {
    return [on](const Wait& wait) { return wait.main_thread && wait.on == on; };
  };
  auto party = std::ranges::find_if(waits, main_waits_on(Wait::On::socket));
  // A main thread waiting for another thread waits on that one's party. Qt's
  // X event reader always waits on the display, answering or not, so the
  // display is named only where no other thread waits on a party.
  if (party == waits.end() && std::ranges::any_of(waits, main_waits_on(Wait::On::thread))) {
    party = std::ranges::find_if(waits, [&session](const Wait& wait) {
      return wait.on == Wait::On::socket && !display_silent_line(session, wait);
    });
    if (party == waits.end()) party = std::ranges::find(waits, Wait::On::socket, &Wait::on);
  }
  if (party == waits.end())
    return line_in(session.language,
                   window_shown ? lines::window_not_shown : lines::start_gets_nowhere);
  if (std::optional<std::string> display = display_silent_line(session, *party)) return *display;
  if (party->port == 0 && !party->address.empty() &&
      party->address == bus_socket_name(session.bus_address))
    return line_in(session.language, lines::bus_silent);
  return line_in(
      session.language, lines::socket_silent,
      {party->port == 0 ? party->address : party->address + ":" + std::to_string(party->port)});
}

// Only Qt's own English words (qt_facts.h) tell a lost display; a Qt that
// words it otherwise ends the run with its own line, which the environment
// faults test finds.
std::optional<std::string> display_lost_line(const Session& session, const QString& message) {
  const QByteArray text = message.toUtf8();
  if (!text.startsWith(qt_facts::x11_connection_broke) &&
      !text.startsWith(qt_facts::wayland_connection_broke))
    return std::nullopt;
  if (is_wayland(QGuiApplication::platformName().toStdString()))
    return line_in(session.language, lines::wayland_lost, {session.wayland_display});
  return line_in(session.language, lines::x_lost, {session.x_display});
}

std::unique_ptr<QAbstractNativeEventFilter> watch_window_on_x(QWidget& window,
                                                              std::function<void()> taken) {
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return nullptr;
  return std::make_unique<XWindowWatch>(window, x11->connection(), std::move(taken));
}

std::string settled_session_bus_address(std::string_view address,
                                        std::string_view runtime_directory) {
  if (!address.empty() && address != "autolaunch:") return std::string(address);
  // Only a socket of the user's own, as libdbus takes it.
  const std::string path = std::string(runtime_directory) + "/bus";
  struct stat status = {};
  if (runtime_directory.empty() || stat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode) ||
      status.st_uid != getuid())
    return no_bus_address;
  char* escaped = dbus_address_escape_value(path.c_str());
  if (escaped == nullptr) throw std::bad_alloc();
  std::string settled = std::string("unix:path=") + escaped;
  dbus_free(escaped);
  return settled;
}

// Qt says hello, then asks the screen readers' bus launcher through the bus
// whether a screen reader listens, 25 s for each answer; where no launcher
// runs, the bus answers in its place. A bus that closes the connection has
// answered both.
SessionBus settle_session_bus(const std::string& address, std::chrono::milliseconds limit) {
  SessionBus answer = SessionBus::answers;
  if (DBusConnection* connection = dbus_connection_open_private(address.c_str(), nullptr)) {
    dbus_connection_set_exit_on_disconnect(connection, false);
    DBusPendingCall* const pending[] = {
        call(connection, DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello"),
        call(connection, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress")};
    // Steps of 100 ms, each counted as 250 ms at most, so that a process
    // stopped meanwhile does not take the bus for a silent one.
    std::chrono::steady_clock::duration waited{};
    for (auto last = std::chrono::steady_clock::now();
         waited < limit && !completed(pending[1]) &&
         dbus_connection_read_write_dispatch(connection, 100);) {
      const auto now = std::chrono::steady_clock::now();
      waited +=
          std::min(now - last, std::chrono::steady_clock::duration(std::chrono::milliseconds(250)));
      last = now;
    }
    if (dbus_connection_get_is_connected(connection) &&
        !(completed(pending[0]) && completed(pending[1])))
      answer = completed(pending[0]) ? SessionBus::screen_readers_silent : SessionBus::silent;
    for (DBusPendingCall* each : pending) {
      if (each == nullptr) continue;
      dbus_pending_call_cancel(each);
      dbus_pending_call_unref(each);
    }
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
  }
  setenv("DBUS_SESSION_BUS_ADDRESS",
         answer == SessionBus::answers ? address.c_str() : no_bus_address, 1);
  return answer;
}

std::jthread preload_fonts(const Session& session) {
  if (session.announced || session.platforms.empty() ||
      (session.platforms.front() != "xcb" && !is_wayland(session.platforms.front())))
    return {};
  std::setlocale(LC_ALL, "");
  // So that what fontconfig allocates on the thread, which Qt goes on using,
  // is in malloc's one arena, not a second that glibc would give the thread.
  mallopt(M_ARENA_MAX, 1);
  try {
    return std::jthread([] { FcInit(); });
  } catch (const std::system_error&) {
    return {};  // Qt loads the configuration at its first use.
  }
}

}  // namespace runtime::start
