#include "runtime/start/start_limits.h"

// Where the system has no resource limits of the Unix kind, Qt's platform
// meets what the system has, and nothing is checked.
namespace runtime::start {

std::optional<std::string> start_limits_problem(Language) {
  return std::nullopt;
}

void bound_thread_stacks() {
}

}  // namespace runtime::start
