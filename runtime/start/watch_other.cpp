#include "runtime/start/waits.h"

// Where the system does not say what a process's threads do, the watch sees
// no progress and no party: a start that stalls ends with its fall-back line.
namespace runtime::start {

Progress read_progress() {
  return {};
}

bool made_progress(const Progress&, const Progress&) {
  return false;
}

std::vector<Wait> read_waits() {
  return {};
}

}  // namespace runtime::start
