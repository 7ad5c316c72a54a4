#include "runtime/start/session_bus.h"

namespace runtime::start {

// Elsewhere Qt's platform finds the bus, if it has one.
void settle_session_bus_address() {
}

}  // namespace runtime::start
