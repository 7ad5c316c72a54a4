#include "runtime/start/streams.h"

namespace runtime::start {

// Elsewhere the platform's reasons come through Qt's messages.
HeldStandardError::HeldStandardError() = default;
HeldStandardError::~HeldStandardError() = default;

void pass_on_held_standard_error() {
}

void give_back_standard_error() {
}

std::string with_held_reason(std::string line) {
  return line;
}

}  // namespace runtime::start
