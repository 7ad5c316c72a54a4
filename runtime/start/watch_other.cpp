#include "runtime/start/watch.h"

// Where the system tells nothing of the process's threads, no thread is seen
// getting further, and a start that stalls ends with its fall-back line.
// Standard streams need no making safe, and the platform's reasons for a
// refusal come through Qt's messages.
namespace runtime::start {

ThreadsLook look_at_threads() {
  return {};
}

void make_standard_streams_safe() {
}

void hold_standard_error() {
}

void pass_on_held_standard_error() {
}

std::string give_back_standard_error() {
  return {};
}

}  // namespace runtime::start
