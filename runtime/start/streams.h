#pragma once

#include <string>

namespace runtime::start {

// Makes the standard streams safe to write, whatever the process was started
// with; it runs first, before anything opens a descriptor. A stream that the
// caller closed (as "2>&-" does) is opened on /dev/null, or the next
// descriptor, such as the X connection, would take its number and the
// program's lines would go into it. A write to a pipe whose reader has gone,
// or past the file size limit (ulimit -f), fails with an error the program
// words or drops, rather than end the process on SIGPIPE or SIGXFSZ. An
// answer to --version must still fail on a standard output that was closed,
// as other tools' does.
struct ClosedStreams {
  bool output = false;
};
ClosedStreams make_standard_streams_safe();

// Keeps what the libraries write straight to the standard error stream while
// Qt connects: libxcb writes there the reason an X server turns a client
// away, as "Maximum number of clients reached", before Qt gives up with its
// own message, and the program's one line must carry it. Descriptor 2 is a
// file in memory meanwhile, which never blocks its writers; the real stream
// comes back, with what was held written to it, when the HeldStandardError
// goes or the process exits, as GTK's gtk_init does where it finds no
// display.
class HeldStandardError {
 public:
  HeldStandardError();
  ~HeldStandardError();
  HeldStandardError(const HeldStandardError&) = delete;
  HeldStandardError& operator=(const HeldStandardError&) = delete;
};

// Each gives descriptor 2 back to the real stream, where it is held, from any
// thread. pass_on_held_standard_error writes what was held there, before a
// message of Qt's that may end the process; give_back_standard_error returns
// it, for a process about to write its own line and end, which drops it;
// with_held_reason appends its last line to line, as the reason.
void pass_on_held_standard_error();
std::string give_back_standard_error();
std::string with_held_reason(const std::string& line);

}  // namespace runtime::start
