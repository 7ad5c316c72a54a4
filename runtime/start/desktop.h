#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "runtime/start/session.h"
#include "runtime/start/watch.h"

class QAbstractNativeEventFilter;
class QWidget;

// What the program knows of the X11 or Wayland desktop it starts on, and the
// little it must do there that Qt does not: its displays, its session bus and
// fontconfig. Elsewhere Qt's platform answers for all of it: the lines name
// no display, and the rest does nothing (desktop_other.cpp).
namespace runtime::start {

// Why no display can even be tried, or nothing: neither DISPLAY nor
// WAYLAND_DISPLAY is set, nor a platform named, or QT_QPA_PLATFORM names
// none, as ":" does.
std::optional<std::string> display_missing(const Session& session);

// The line for a start that Qt gave up on as it connected, naming every
// display Qt tries, in order.
std::string display_unreachable_line(const Session& session);

// The line for a stalled start, naming the party that the waits tell of: a
// file, the display's socket, the session bus. Once the window is shown, a
// start that waits on nobody waits for the window to appear.
std::string stalled_line(const Session& session, const std::vector<Wait>& waits, bool window_shown);

// The program's line where a message of Qt's says that the connection to the
// display broke, after which Qt would end the process with its own English
// line; nothing for any other message.
std::optional<std::string> display_lost_line(const Session& session, const QString& message);

// Watches the window on X for as long as what it returns lives, and nothing
// elsewhere. It closes the window when another client destroys it behind
// Qt's back, where Qt would go on running without it; and it calls taken,
// once, when a window manager keeps the window out of sight, minimised or on
// another workspace. Such a window is started: the user brings it up from
// the task bar, and no frame of it is painted until then.
std::unique_ptr<QAbstractNativeEventFilter> watch_window_on_x(QWidget& window,
                                                              std::function<void()> taken);

// The session bus's address as libdbus and GLib's GDBus are to find it, from
// DBUS_SESSION_BUS_ADDRESS (empty where unset) and XDG_RUNTIME_DIR. Unset or
// "autolaunch:", libdbus 1.14 and GLib 2.74 (Debian 12) take
// $XDG_RUNTIME_DIR/bus where it is a socket, and otherwise autolaunch a bus
// with dbus-launch, which outlives the program, as does the screen readers'
// bus that GTK starts on it, and serves nobody. So that socket is written out
// as its unix:path= address, and where there is none the address is of a
// transport that neither library knows, on which both give up at once.
std::string settled_session_bus_address(std::string_view address,
                                        std::string_view runtime_directory);

// Asks the session bus at address, by any transport, within limit, and
// points libdbus and GDBus at it where it answers, at no bus where it does
// not. It serves screen readers only, so neither it nor the screen readers'
// bus launcher, which Qt asks through it, may keep the window from opening.
// No bus, or one that refuses the connection, answers, as Qt gives up on it
// at once.
enum class SessionBus { answers, silent, screen_readers_silent };
SessionBus settle_session_bus(const std::string& address, std::chrono::milliseconds limit);

// Starts fontconfig's first initialisation, which parses the configuration and
// maps the font caches, on a thread of its own while Qt connects; Qt's first
// call to fontconfig, once the thread is joined, finds it done. Called once the
// program has done with the environment, which fontconfig reads; it sets the
// user's locale, as Qt would a moment later. A start that a desktop announces
// goes without it, as Qt and GTK take the announcement out of the environment
// while they connect; so does one whose thread cannot start, and one on a
// platform whose fonts may not come from fontconfig, as Qt's minimal one's.
std::jthread preload_fonts(const Session& session);

}  // namespace runtime::start
