#pragma once

#include <string>

namespace runtime::start {

// Keeps what the libraries write straight to the standard error stream,
// past Qt's message handler, while Qt connects to its display. libxcb
// writes the reason an X server gives for turning a client away there
// itself, as "Maximum number of clients reached" or "Authorization
// required, …", and Qt then gives up with its own message: the program's
// one line must carry that reason, not follow it.
//
// While a HeldStandardError lasts, descriptor 2 is a file in memory, which
// never blocks its writers; the real stream comes back, with what was held
// passed on, when it goes, or sooner when the run ends in a line of its own.
class HeldStandardError {
 public:
  HeldStandardError();
  ~HeldStandardError();
  HeldStandardError(const HeldStandardError&) = delete;
  HeldStandardError& operator=(const HeldStandardError&) = delete;
};

// Gives descriptor 2 back to the real stream, if it is held, and writes
// there what was held, as the HeldStandardError's end does: a message of
// Qt's that may end the process comes after it.
void pass_on_held_standard_error();

// Gives descriptor 2 back to the real stream, if it is held, dropping what
// was held: the process is about to write its own line and end. Safe from
// any thread, and when nothing is held.
void give_back_standard_error();

// The line with the last line that was held appended as the reason, and the
// stream given back; the line as it is where nothing was held.
std::string with_held_reason(std::string line);

}  // namespace runtime::start
