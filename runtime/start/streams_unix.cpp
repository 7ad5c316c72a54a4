#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "runtime/start/streams.h"

namespace runtime::start {
namespace {

std::mutex held_mutex;
// The real standard error stream, while descriptor 2 holds.
int real_standard_error = -1;

}  // namespace

void make_standard_streams_safe() {
  // open() takes the lowest free number, which from 0 up is the one closed.
  // It stays open on exec, as a closed stream would hurt a child the same way.
  for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = open("/dev/null", descriptor == STDERR_FILENO ? O_WRONLY : O_RDONLY);
    if (opened >= 0 && opened != descriptor) close(opened);
  }
  // fontconfig then gives up on a cache it cannot write and removes what it
  // had begun, and a lost display is a broken connection that Qt reports.
  // libdbus ignores SIGPIPE in the same way as it connects to a bus.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

void hold_standard_error() {
  [[maybe_unused]] static const int passed_on_at_exit = std::atexit(pass_on_held_standard_error);
  const std::lock_guard lock(held_mutex);
  if (real_standard_error >= 0) return;
  const int held = memfd_create("held standard error", MFD_CLOEXEC);
  if (held < 0) return;
  real_standard_error = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (real_standard_error >= 0 && dup2(held, STDERR_FILENO) < 0) {
    close(real_standard_error);
    real_standard_error = -1;
  }
  close(held);
}

void pass_on_held_standard_error() {
  const std::string held = give_back_standard_error();
  std::fwrite(held.data(), 1, held.size(), stderr);
}

std::string give_back_standard_error() {
  const std::lock_guard lock(held_mutex);
  std::string held;
  if (real_standard_error < 0) return held;
  std::array<char, 4096> chunk{};
  ssize_t count = 0;
  while ((count = pread(STDERR_FILENO, chunk.data(), chunk.size(),
                        static_cast<off_t>(held.size()))) > 0)
    held.append(chunk.data(), static_cast<std::size_t>(count));
  dup2(real_standard_error, STDERR_FILENO);
  close(real_standard_error);
  real_standard_error = -1;
  return held;
}

}  // namespace runtime::start
