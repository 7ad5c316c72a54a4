#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "runtime/start/standard_streams.h"

namespace runtime::start {

void make_standard_streams_safe() {
  // open() takes the lowest free number, so descriptors 0 to 2 are filled
  // in order; the descriptor is meant to stay, on exec as well, as a closed
  // standard stream would hurt a child the same way.
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != descriptor) close(opened);
  }
  // A write to a pipe without a reader then fails with EPIPE, and one past
  // RLIMIT_FSIZE with EFBIG: fontconfig gives up on a cache it cannot write
  // and removes what it had begun, and a lost display is a broken
  // connection that Qt reports. libdbus ignores SIGPIPE in the same way as
  // it connects to a bus.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace runtime::start
