#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace runtime::start {

// What the session bus at address answers within limit. It serves screen
// readers only, so a bus that does not answer must not keep the window from
// opening: then without_session_bus() keeps Qt from waiting on it. Nor must the launcher of
// the screen readers' own bus, which Qt asks through the session bus whether
// a screen reader listens. A session without a bus answers, and so does one
// whose bus refuses the connection, as Qt gives up on it at once. Every
// transport libdbus opens is asked, unix: and tcp: alike. The limit
// is counted in short steps, each counted as no more than a little longer
// than it should take, so that a process stopped meanwhile does not take the
// bus for a silent one.
enum class SessionBus { answers, silent, screen_readers_silent };
SessionBus ask_session_bus(const std::string& address, std::chrono::milliseconds limit);
void without_session_bus();

// The session bus's address as libdbus and GLib's GDBus are to find it,
// made explicit before either runs: address is DBUS_SESSION_BUS_ADDRESS,
// empty where it is unset, and runtime_directory XDG_RUNTIME_DIR. Where the
// address is unset, libdbus (1.14, under Qt 6.4) and GLib (2.74, under Qt's
// GTK theme), as Debian 12 has them, take $XDG_RUNTIME_DIR/bus when it is a
// socket, and otherwise autolaunch a bus of their own through dbus-launch
// where X runs, which outlives the program along with the screen readers'
// bus that GTK starts on it; the explicit address "autolaunch:" does the
// same. Such a bus serves nobody: no screen reader listens where no bus ran
// before. So the runtime directory's socket is written out as its
// unix:path= address, which ask_session_bus then asks like any other, and
// where there is none the address is one of a transport that neither
// library knows, on which both give up at once and start nothing. The
// session (session.h) holds the address this gives, and
// settle_session_bus_address writes it where both libraries read it.
std::string settled_session_bus_address(std::string_view address,
                                        std::string_view runtime_directory);
void settle_session_bus_address(const std::string& settled);

// The name of the socket of the bus at address, as getpeername gives it, an
// abstract one's with a leading '@'; empty where the bus is not on a Unix
// socket.
std::string session_bus_socket_name(const std::string& address);

}  // namespace runtime::start
