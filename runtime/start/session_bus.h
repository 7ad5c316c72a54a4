#pragma once

#include <chrono>

namespace runtime::start {

// The session bus as libdbus and GLib's GDBus would find it, made explicit
// before either runs. Where DBUS_SESSION_BUS_ADDRESS is unset, libdbus
// (1.14, under Qt 6.4) and GLib (2.74, under Qt's GTK theme), as Debian 12
// has them, take $XDG_RUNTIME_DIR/bus when it is a socket, and otherwise
// autolaunch a bus of their own through dbus-launch where X runs,
// which outlives the program along with the screen readers' bus that GTK
// starts on it; the explicit address "autolaunch:" does the same. Such a bus
// serves nobody: no screen reader listens where no bus ran before. So the
// runtime directory's socket is written out as its unix:path= address,
// which the bus check then asks like any other, and where there is none the
// address is set to one of a transport that neither library knows, on which
// both give up at once and start nothing.
void settle_session_bus_address();

// Connects to the session bus at DBUS_SESSION_BUS_ADDRESS, trying its
// entries in turn as libdbus does, by the transports unix: (path=,
// abstract=, runtime=yes) and tcp: or nonce-tcp: (host=, port=, family=).
// Returns the connected socket, or -1 where every entry refused at once or
// none can be tried here: neither makes libdbus wait. A connection that the
// other end has not taken by the deadline is returned as it is, as one that
// would keep libdbus waiting.
int connect_session_bus(std::chrono::steady_clock::time_point deadline);

}  // namespace runtime::start
