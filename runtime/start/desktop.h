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

// The X11 or Wayland desktop the program starts on: the lines that name its
// displays and session bus, and the little that Qt does not do there.
// Elsewhere Qt's platform answers for all of it (desktop_other.cpp).
namespace runtime::start {

// Why no display can be tried (no DISPLAY, WAYLAND_DISPLAY or platform, or a
// QT_QPA_PLATFORM such as ":" that names none), or nothing.
std::optional<std::string> display_missing(const Session& session);

// The line for a start that Qt gave up on as it connected, naming every
// display it tried.
std::string display_unreachable_line(const Session& session);

// The line for a stalled start, naming the party the waits are on (a file,
// a display's socket, the session bus), or else the window not appearing.
std::string stalled_line(const Session& session, const std::vector<Wait>& waits, bool window_shown);

// The line for Qt's message that the display's connection broke, after which
// Qt would end the process with its own English line; else nothing.
std::optional<std::string> display_lost_line(const Session& session, const QString& message);

// While the result lives, on X only: closes the window where another client
// destroys it behind Qt's back, and calls taken once where a window manager
// keeps it minimised or on another workspace, a started window that the user
// brings up from the task bar and that is not painted until then.
std::unique_ptr<QAbstractNativeEventFilter> watch_window_on_x(QWidget& window,
                                                              std::function<void()> taken);

// The session bus's address from DBUS_SESSION_BUS_ADDRESS (empty where
// unset) and XDG_RUNTIME_DIR. Unset or "autolaunch:", libdbus 1.14 and GLib
// 2.74 take $XDG_RUNTIME_DIR/bus where it is a socket, and otherwise launch a
// bus, which outlives the program and serves nobody. So that socket is
// written out as unix:path=, and without one the address is of a transport
// that neither knows, on which both give up at once.
std::string settled_session_bus_address(std::string_view address,
                                        std::string_view runtime_directory);

// Asks the session bus, and the screen readers' bus launcher through it,
// within limit, and points libdbus and GDBus at no bus where either is
// silent: they serve screen readers only, and must not keep the window from
// opening. No bus, or one that refuses the connection, answers.
enum class SessionBus { answers, silent, screen_readers_silent };
SessionBus settle_session_bus(const std::string& address, std::chrono::milliseconds limit);

// Runs fontconfig's first initialisation (the configuration, the caches) on a
// thread while Qt connects, once the environment is final, setting the user's
// locale as Qt would. Not where a desktop announces the start, which Qt and
// GTK take from the environment as they connect, nor on a platform whose
// fonts may not be fontconfig's.
std::jthread preload_fonts(const Session& session);

}  // namespace runtime::start
