#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "runtime/start/streams.h"

namespace runtime::start {
namespace {

std::mutex held_mutex;
// The real stream while descriptor 2 is held, and the file that holds.
int real_descriptor = -1;
int held_descriptor = -1;

// Puts the real stream back and returns what was written meanwhile.
std::string give_back() {
  const std::lock_guard lock(held_mutex);
  if (real_descriptor < 0) return {};
  dup2(real_descriptor, STDERR_FILENO);
  close(real_descriptor);
  real_descriptor = -1;
  std::string text;
  char chunk[4096];
  ssize_t count = 0;
  while ((count = pread(held_descriptor, chunk, sizeof chunk, static_cast<off_t>(text.size()))) > 0)
    text.append(chunk, static_cast<std::size_t>(count));
  close(held_descriptor);
  held_descriptor = -1;
  return text;
}

}  // namespace

HeldStandardError::HeldStandardError() {
  // A library may end the process while the stream is held, as GTK's
  // gtk_init does with exit(1) where it cannot open its display: what it
  // wrote first is why, and must reach the real stream.
  static const bool passed_on_at_exit = std::atexit(pass_on_held_standard_error) == 0;
  static_cast<void>(passed_on_at_exit);
  const std::lock_guard lock(held_mutex);
  if (real_descriptor >= 0) return;
  held_descriptor = memfd_create("held standard error", MFD_CLOEXEC);
  if (held_descriptor < 0) return;
  real_descriptor = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (real_descriptor < 0 || dup2(held_descriptor, STDERR_FILENO) < 0) {
    if (real_descriptor >= 0) close(real_descriptor);
    close(held_descriptor);
    real_descriptor = -1;
    held_descriptor = -1;
  }
}

HeldStandardError::~HeldStandardError() {
  pass_on_held_standard_error();
}

void pass_on_held_standard_error() {
  const std::string text = give_back();
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = write(STDERR_FILENO, text.data() + written, text.size() - written);
    if (count <= 0) break;
    written += static_cast<std::size_t>(count);
  }
}

void give_back_standard_error() {
  static_cast<void>(give_back());
}

std::string with_held_reason(std::string line) {
  std::string held = give_back();
  while (!held.empty() && (held.back() == '\n' || held.back() == '\r'))
    held.pop_back();
  if (held.empty()) return line;
  const std::size_t last_line = held.find_last_of("\r\n");
  if (last_line != std::string::npos) held.erase(0, last_line + 1);
  return line + ": " + held;
}

}  // namespace runtime::start
