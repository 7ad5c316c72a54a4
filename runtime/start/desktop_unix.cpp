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

// The platforms Qt will try, in order, as Qt chooses them (qt_facts.h): a
// prediction, as a line must name the display before Qt can hang on it.
std::vector<std::string> platforms_qt_would_try(const Session& session) {
  if (!session.platform.empty()) return session.platforms_named;
  std::vector<std::string> platforms;
  if (!session.wayland_display.empty() || session.wayland_session)
    platforms.emplace_back("wayland");
  if (!session.x_display.empty()) platforms.emplace_back("xcb");
  return platforms;
}

bool is_wayland(std::string_view platform) {
  return platform.starts_with("wayland");
}

std::string wayland_display(const Session& session) {
  return session.wayland_display.empty() ? "wayland-0" : session.wayland_display;
}

// The line for a wait on a display's socket, or nothing for another socket.
// An X server listens on a Unix socket in /tmp/.X11-unix, abstract or not, or
// on TCP port 6000 and the display numbers after it; a compositor on
// WAYLAND_DISPLAY's, relative to XDG_RUNTIME_DIR unless the name is a path.
// Nothing connects to X without a display name, which the program passes on
// in DISPLAY.
std::optional<std::string> display_silent_line(const Session& session, const Wait& wait) {
  std::string_view path = wait.address;
  if (path.starts_with('@')) path.remove_prefix(1);
  if ((wait.port >= 6000 && wait.port < 6100) ||
      (wait.port == 0 && path.starts_with("/tmp/.X11-unix/X")))
    return line_in(session.language, lines::x_silent, {session.x_display});
  const std::string wayland = wayland_display(session);
  const bool on_wayland = wayland.front() == '/'
                              ? wait.address == wayland
                              : !session.runtime_directory.empty() &&
                                    wait.address == session.runtime_directory + "/" + wayland;
  if (wait.port == 0 && on_wayland)
    return line_in(session.language, lines::wayland_silent, {wayland});
  return std::nullopt;
}

// The name of the socket of the bus at address as getpeername gives it, an
// abstract one's with a leading '@'; empty where the first entry, which
// libdbus tries first, is not on a Unix socket.
std::string bus_socket_name(const std::string& address) {
  DBusAddressEntry** entries = nullptr;
  int count = 0;
  if (!dbus_parse_address(address.c_str(), &entries, &count, nullptr)) return {};
  std::string name;
  if (count > 0 && std::string_view(dbus_address_entry_get_method(entries[0])) == "unix") {
    if (const char* path = dbus_address_entry_get_value(entries[0], "path")) {
      name = path;
    } else if (const char* abstract = dbus_address_entry_get_value(entries[0], "abstract")) {
      name = std::string("@") + abstract;
    }
  }
  dbus_address_entries_free(entries);
  return name;
}

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};

// The first 32-bit value of a window's property, or nothing where it is not
// set.
std::optional<std::uint32_t> cardinal_property(xcb_connection_t* connection, xcb_window_t window,
                                               xcb_atom_t property) {
  const std::unique_ptr<xcb_get_property_reply_t, FreeReply> reply(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ANY, 0, 1), nullptr));
  if (reply == nullptr || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
    return std::nullopt;
  return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

xcb_atom_t atom(xcb_connection_t* connection, std::string_view name) {
  const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr));
  return reply == nullptr ? xcb_atom_t{XCB_ATOM_NONE} : reply->atom;
}

// ICCCM's WM_STATE is 3 for a window kept as an icon; EWMH's _NET_WM_DESKTOP
// gives the window's workspace, 0xFFFFFFFF for every one, and the root
// window's _NET_CURRENT_DESKTOP the one shown. The top bit of an event's kind
// marks one that another client sent.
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
    constexpr std::uint32_t iconic = 3;
    constexpr std::uint32_t every_workspace = 0xFFFFFFFF;
    if (cardinal_property(connection_, id, wm_state_) == iconic) return true;
    const std::optional<std::uint32_t> workspace = cardinal_property(connection_, id, desktop_);
    if (!workspace || *workspace == every_workspace) return false;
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

DBusPendingCall* call(DBusConnection* connection, const char* destination, const char* path,
                      const char* interface, const char* member) {
  DBusMessage* message = dbus_message_new_method_call(destination, path, interface, member);
  if (message == nullptr) return nullptr;
  // Qt does not start a service that nothing owns either, and only asks a
  // launcher that runs.
  dbus_message_set_auto_start(message, false);
  // Left null where the call cannot be sent, which counts as answered.
  DBusPendingCall* pending = nullptr;
  dbus_connection_send_with_reply(connection, message, &pending, DBUS_TIMEOUT_INFINITE);
  dbus_message_unref(message);
  return pending;
}

bool completed(DBusPendingCall* pending) {
  return pending == nullptr || dbus_pending_call_get_completed(pending);
}

SessionBus ask_session_bus(const std::string& address, std::chrono::milliseconds limit) {
  using namespace std::chrono_literals;
  DBusConnection* connection = dbus_connection_open_private(address.c_str(), nullptr);
  if (connection == nullptr) return SessionBus::answers;
  dbus_connection_set_exit_on_disconnect(connection, false);
  // Qt says hello to the bus, and then asks the screen readers' bus launcher,
  // through the session bus, whether a screen reader listens, waiting 25
  // seconds for each answer. The launcher answers the question of its bus's
  // address as it answers those; where no launcher runs, the bus answers in
  // its place. A bus that closes the connection, as one that turns the
  // program away does, has answered both.
  DBusPendingCall* hello =
      call(connection, DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
  DBusPendingCall* reader_bus =
      call(connection, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
  // Steps of 100 ms, each counted as 250 ms at the most, so that a process
  // stopped meanwhile does not take the bus for a silent one.
  std::chrono::steady_clock::duration waited{};
  auto last = std::chrono::steady_clock::now();
  while (waited < limit && !completed(reader_bus) &&
         dbus_connection_read_write_dispatch(connection, 100)) {
    const auto now = std::chrono::steady_clock::now();
    waited += std::min<std::chrono::steady_clock::duration>(now - last, 250ms);
    last = now;
  }
  const bool connected = dbus_connection_get_is_connected(connection);
  SessionBus answer = SessionBus::answers;
  if (connected && !completed(hello))
    answer = SessionBus::silent;
  else if (connected && !completed(reader_bus))
    answer = SessionBus::screen_readers_silent;
  for (DBusPendingCall* pending : {hello, reader_bus}) {
    if (pending == nullptr) continue;
    dbus_pending_call_cancel(pending);
    dbus_pending_call_unref(pending);
  }
  dbus_connection_close(connection);
  dbus_connection_unref(connection);
  return answer;
}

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
    if (platform == "xcb") {
      line += line_in(session.language, lines::x_unreachable, {session.x_display});
    } else if (is_wayland(platform)) {
      line += line_in(session.language, lines::wayland_unreachable, {wayland_display(session)});
    } else {
      line += line_in(session.language, lines::platform_unusable, {platform});
    }
  }
  return line;
}

std::string stalled_line(const Session& session, const std::vector<Wait>& waits,
                         bool window_shown) {
  // Files answer at once, but for one on a stalled mount or a FIFO without a
  // writer; fontconfig's, which the start reads as it loads the fonts, are
  // the ones a user's configuration can point anywhere.
  if (std::ranges::find(waits, Wait::On::file, &Wait::on) != waits.end())
    return line_in(session.language, lines::fonts_silent);
  const auto main_waits_on = [](Wait::On on) {
    return [on](const Wait& wait) { return wait.main_thread && wait.on == on; };
  };
  auto party = std::ranges::find_if(waits, main_waits_on(Wait::On::socket));
  // Where the main thread waits for another thread, the party is that
  // thread's. Qt's X event reader waits on the display all the time, even
  // while it answers, so the display is named only where no other thread
  // waits on a party.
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

// Reading Qt's own English words (qt_facts.h) is what tells a lost display
// from anything else Qt says; a Qt that words it otherwise ends the run with
// its own line, which the environment faults test finds. Qt has chosen its
// platform by now.
std::optional<std::string> display_lost_line(const Session& session, const QString& message) {
  const QByteArray text = message.toUtf8();
  if (!text.startsWith(qt_facts::x11_connection_broke) &&
      !text.startsWith(qt_facts::wayland_connection_broke))
    return std::nullopt;
  if (is_wayland(QGuiApplication::platformName().toStdString()))
    return line_in(session.language, lines::wayland_lost, {wayland_display(session)});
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
  // The runtime directory's bus, where it is a socket of the user's own, as
  // libdbus takes it.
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

SessionBus settle_session_bus(const std::string& address, std::chrono::milliseconds limit) {
  const SessionBus answer = ask_session_bus(address, limit);
  setenv("DBUS_SESSION_BUS_ADDRESS",
         answer == SessionBus::answers ? address.c_str() : no_bus_address, 1);
  return answer;
}

std::jthread preload_fonts(const Session& session) {
  // Where no platform is named, Qt chooses X's or Wayland's.
  if (session.announced ||
      (!session.platforms_named.empty() && session.platforms_named.front() != "xcb" &&
       !is_wayland(session.platforms_named.front())))
    return {};
  std::setlocale(LC_ALL, "");
  // What fontconfig allocates on the thread stays for Qt to use; in the one
  // arena of malloc's, not in a second arena that glibc would give the thread.
  mallopt(M_ARENA_MAX, 1);
  try {
    return std::jthread([] { FcInit(); });
  } catch (const std::system_error&) {
    // Qt loads the configuration itself, at its first use.
    return {};
  }
}

}  // namespace runtime::start
