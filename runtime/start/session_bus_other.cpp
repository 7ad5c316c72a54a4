#include "runtime/start/session_bus.h"

// Where Qt's platform is neither X11 nor Wayland, its session bus, if any, is
// its own affair.
namespace runtime::start {

SessionBus ask_session_bus(const std::string&, std::chrono::milliseconds) {
  return SessionBus::answers;
}

std::string settled_session_bus_address(std::string_view address, std::string_view) {
  return std::string(address);
}

void settle_session_bus_address(const std::string&) {
}

void without_session_bus() {
}

std::string session_bus_socket_name(const std::string&) {
  return {};
}

}  // namespace runtime::start
