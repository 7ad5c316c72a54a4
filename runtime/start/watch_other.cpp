#include "runtime/start/watch.h"

// Where the system tells nothing of the threads, none is seen getting
// further, and a stalled start ends with its fall-back line; the streams
// need no care, and the platform's reasons come through Qt's messages.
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
