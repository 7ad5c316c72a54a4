#include "runtime/start/session_bus.h"

// Where Qt's platform is neither X11 nor Wayland, its session bus, if any, is
// its own affair.
namespace runtime::forms {

SessionBus ask_session_bus(std::chrono::milliseconds) {
  return SessionBus::answers;
}

void settle_session_bus_address() {
}

void without_session_bus() {
}

std::string session_bus_socket_name() {
  return {};
}

}  // namespace runtime::forms
