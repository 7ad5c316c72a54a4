#pragma once

#include <chrono>
#include <string>

namespace runtime::forms {

// What the session bus answers within limit. It serves screen readers only,
// so a bus that does not answer must not keep the window from opening: then
// without_session_bus() keeps Qt from waiting on it. Nor must the launcher of
// the screen readers' own bus, which Qt asks through the session bus whether
// a screen reader listens. A session without a bus answers, and so does one
// whose bus refuses the connection, as Qt gives up on it at once. The limit
// is counted in short steps, each counted as no more than a little longer
// than it should take, so that a process stopped meanwhile does not take the
// bus for a silent one.
enum class SessionBus { answers, silent, screen_readers_silent };
SessionBus ask_session_bus(std::chrono::milliseconds limit);
void without_session_bus();

// The name of the session bus's socket, as getpeername gives it, an abstract
// one's with a leading '@'; empty where the bus is not on a Unix socket.
std::string session_bus_socket_name();

}  // namespace runtime::forms
