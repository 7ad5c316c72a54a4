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

// Why no display can even be tried, as one line, or nothing when one can,
// from the session alone: neither DISPLAY nor WAYLAND_DISPLAY is set, nor a
// platform named, or QT_QPA_PLATFORM names none, as ":" does.
std::optional<std::string> display_missing(const Session& session);

// The line for a start that Qt gave up on as it connected, naming every
// display Qt tries, in order: the platforms QT_QPA_PLATFORM names, or else
// Wayland where the session has one and X where DISPLAY is set.
std::string display_unreachable_line(const Session& session);

// The line for a stalled start, naming the party that the waits tell of
// (watch.h): a file, the display's socket, the session bus. Once the window
// is shown, a start that waits on nobody waits for the window to appear.
std::string stalled_line(const Session& session, const std::vector<Wait>& waits, bool window_shown);

// Whether a message of Qt's says that the connection to the display broke,
// after which Qt would end the process with its own English line; and the
// program's line for it.
bool tells_display_lost(const QString& message);
std::string display_lost_line(const Session& session);

// Watches of the window on X, each as long as what it returns lives, and
// nothing elsewhere. The first closes window when another client destroys it
// behind Qt's back, where Qt would go on running without it. The second calls
// taken, once, when a window manager keeps window out of sight: minimised
// (WM_STATE Iconic), or on a workspace other than the one shown
// (_NET_WM_DESKTOP). Such a window is started: the user brings it up from the
// task bar or the other workspace, and no frame of it is painted until then.
std::unique_ptr<QAbstractNativeEventFilter> close_when_destroyed_by_others(QWidget& window);
std::unique_ptr<QAbstractNativeEventFilter> notice_taken_out_of_sight(QWidget& window,
                                                                      std::function<void()> taken);

// The session bus's address as libdbus and GLib's GDBus are to find it, from
// DBUS_SESSION_BUS_ADDRESS (empty where unset) and XDG_RUNTIME_DIR. Unset or
// "autolaunch:", libdbus 1.14 and GLib 2.74 (Debian 12) take
// $XDG_RUNTIME_DIR/bus where it is a socket, and otherwise autolaunch a bus
// with dbus-launch, which outlives the program, as does the screen readers'
// bus that GTK starts on it, and serves nobody. So that socket is written out
// as its unix:path= address, and where there is none the address is of a
// transport that neither library knows, on which both give up at once.
// settle_session_bus_address writes it where both libraries read it.
std::string settled_session_bus_address(std::string_view address,
                                        std::string_view runtime_directory);
void settle_session_bus_address(const std::string& settled);

// What the session bus at address, by any transport, answers within limit.
// It serves screen readers only, so neither it nor the screen readers' bus
// launcher, which Qt asks through it, may keep the window from opening:
// without_session_bus() keeps Qt from waiting on them. No bus, or one that
// refuses the connection, answers, as Qt gives up on it at once. The limit is
// counted in steps, each as a little longer than it should take at the most,
// so that a process stopped meanwhile does not take the bus for a silent one.
enum class SessionBus { answers, silent, screen_readers_silent };
SessionBus ask_session_bus(const std::string& address, std::chrono::milliseconds limit);
void without_session_bus();

// Fontconfig's first initialisation, which parses the configuration and maps
// the font caches, on a thread of its own while Qt loads its platform and
// connects; Qt's first call to fontconfig, after wait(), finds it done. It is
// made right before Qt starts, once the program has done with the
// environment, and sets the user's locale as Qt would a moment later, as
// fontconfig reads both. A start that a desktop announces goes without it, as
// Qt and GTK take the announcement out of the environment while they connect;
// so does one whose thread cannot start, and one on a platform other than X's
// and Wayland's, whose fonts may not come from fontconfig (Qt's minimal
// platform's do not).
class FontPreload {
 public:
  explicit FontPreload(const Session& session);
  ~FontPreload() { wait(); }

  // Where a configuration file or a font stalls, this stalls as Qt would.
  void wait() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

}  // namespace runtime::start
