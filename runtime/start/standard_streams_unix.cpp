#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "runtime/start/standard_streams.h"

namespace runtime::start {

namespace {

// Opens /dev/null as descriptor where it is closed; says whether it was.
// open() takes the lowest free number, and the descriptors are filled in
// order from 0; it is meant to stay, on exec as well, as a closed standard
// stream would hurt a child the same way.
bool open_if_closed(int descriptor) {
  if (fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) return false;
  const int opened = open("/dev/null", O_RDWR);
  if (opened >= 0 && opened != descriptor) close(opened);
  return true;
}

}  // namespace

ClosedStreams make_standard_streams_safe() {
  ClosedStreams closed;
  closed.input = open_if_closed(STDIN_FILENO);
  closed.output = open_if_closed(STDOUT_FILENO);
  closed.error = open_if_closed(STDERR_FILENO);
  // A write to a pipe without a reader then fails with EPIPE, and one past
  // RLIMIT_FSIZE with EFBIG: fontconfig gives up on a cache it cannot write
  // and removes what it had begun, and a lost display is a broken
  // connection that Qt reports. libdbus ignores SIGPIPE in the same way as
  // it connects to a bus.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  return closed;
}

}  // namespace runtime::start
