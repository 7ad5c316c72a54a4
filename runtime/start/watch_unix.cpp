#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

#include "runtime/start/watch.h"

namespace runtime::start {
namespace {

std::mutex held_mutex;
// The real standard error stream, while descriptor 2 holds.
int real_standard_error = -1;

}  // namespace

void make_standard_streams_safe() {
  // open() takes the lowest free number, the closed one, and keeps it open
  // on exec, for a child's sake.
  for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = open("/dev/null", descriptor == STDERR_FILENO ? O_WRONLY : O_RDONLY);
    if (opened >= 0 && opened != descriptor) close(opened);
  }
  // fontconfig then gives up on a cache it cannot write, removing what it
  // began, and a lost display is a broken connection that Qt reports.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

void hold_standard_error() {
  [[maybe_unused]] static const int passed_on_at_exit = std::atexit(pass_on_held_standard_error);
  const std::lock_guard lock(held_mutex);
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

// Linux tells of each thread in /proc/self/task/ID: "stat" its state and
// processor time, "io" the bytes it has moved, "syscall" the call it is
// blocked in, whose arguments point into the process's memory.
namespace {

// As much of a small file as the system gives, throwing nothing: a read of a
// thread that has ended since its file was opened fails with ESRCH, where a
// stream's buffer would throw.
std::string read_file(const std::string& path) {
  std::string text;
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return text;
  std::array<char, 1024> chunk{};
  ssize_t count = 0;
  while ((count = read(descriptor, chunk.data(), chunk.size())) > 0)
    text.append(chunk.data(), static_cast<std::size_t>(count));
  close(descriptor);
  return text;
}

// The processor time and bytes moved of the thread or process in folder:
// stat's 14th and 15th fields, counted after the name, which is in
// parentheses and may hold spaces. Sets runnable where its state is R,
// ready to run, as on a busy machine, or D, waiting for a disk, as
// fontconfig writing a cache.
std::uint64_t work_of(const std::string& folder, bool& runnable) {
  const std::string stat = read_file(folder + "/stat");
  const std::size_t name_end = stat.rfind(')');
  char state = 0;
  unsigned long long user = 0, system = 0, read = 0, written = 0;
  if (name_end == std::string::npos ||
      std::sscanf(stat.c_str() + name_end + 1,
                  " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &state, &user,
                  &system) != 3)
    return 0;
  runnable = runnable || state == 'R' || state == 'D';
  std::sscanf(read_file(folder + "/io").c_str(), "rchar: %llu wchar: %llu", &read, &written);
  return user + system + read + written;
}

// How many bytes of the process's memory at address were read into into,
// where the thread has not moved on: the kernel reads to the end of the
// mapping, and fails rather than faults.
std::size_t read_own_memory(std::uint64_t address, void* into, std::size_t size) {
  const int memory = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  const ssize_t read = pread(memory, into, size, static_cast<off_t>(address));
  close(memory);
  return read > 0 ? static_cast<std::size_t>(read) : 0;
}

std::optional<Wait> opening_wait(std::uint64_t name_address) {
  std::array<char, 4096> name{};
  if (read_own_memory(name_address, name.data(), name.size() - 1) == 0 || name[0] == '\0')
    return std::nullopt;
  return Wait{Wait::On::file, name.data()};
}

// A file by its name, a socket by its peer's, or nothing for the process's
// own wake-up descriptors and pipes, which wait on no other party.
std::optional<Wait> descriptor_wait(int descriptor) {
  std::array<char, 4096> target{};
  const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  const ssize_t size = readlink(link.c_str(), target.data(), target.size());
  const std::string_view name(target.data(), size > 0 ? static_cast<std::size_t>(size) : 0);
  if (name.starts_with("/")) return Wait{Wait::On::file, std::string(name)};
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (!name.starts_with("socket:") ||
      getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
    return std::nullopt;
  if (peer.ss_family == AF_UNIX) {
    const char* path = reinterpret_cast<const sockaddr_un&>(peer).sun_path;
    const std::size_t path_size = length - offsetof(sockaddr_un, sun_path);
    if (path_size == 0) return std::nullopt;
    // An abstract socket's name begins with a 0 byte.
    Wait wait{Wait::On::socket, path[0] == '\0' ? '@' + std::string(path + 1, path_size - 1)
                                                : std::string(path, strnlen(path, path_size))};
    ucred credentials{};
    socklen_t credentials_size = sizeof credentials;
    if (getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &credentials_size) == 0)
      wait.party_process = credentials.pid;
    return wait;
  }
  std::array<char, NI_MAXHOST> host{};
  std::array<char, NI_MAXSERV> port{};
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&peer), length, host.data(), host.size(),
                  port.data(), port.size(), NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return std::nullopt;
  return Wait{Wait::On::socket, host.data(), std::atoi(port.data())};
}

// The one descriptor of a polled set that is not the process's own; a set
// of several waits on whichever answers first, as an event loop does, and
// so on nobody in particular.
std::optional<Wait> poll_wait(std::uint64_t descriptors, std::uint64_t count) {
  std::array<pollfd, 16> polled{};
  if (count > polled.size() ||
      read_own_memory(descriptors, polled.data(), count * sizeof(pollfd)) != count * sizeof(pollfd))
    return std::nullopt;
  std::optional<Wait> party;
  for (const pollfd& entry : std::span(polled).first(count)) {
    std::optional<Wait> wait = descriptor_wait(entry.fd);
    if (wait && party) return std::nullopt;
    if (wait) party = std::move(wait);
  }
  return party;
}

// AArch64 has ppoll and openat only; -2 is no call's number, where -1 is
// that of a thread blocked outside any.
#ifdef SYS_poll
constexpr long poll_call = SYS_poll, open_call = SYS_open;
#else
constexpr long poll_call = -2, open_call = -2;
#endif

std::optional<Wait> thread_wait(const std::string& task) {
  long number = -1;
  unsigned long long first = 0, second = 0;
  if (std::sscanf(read_file(task + "/syscall").c_str(), "%ld %llx %llx", &number, &first,
                  &second) != 3)
    return std::nullopt;
  for (const long reading : {SYS_read, SYS_readv, SYS_pread64, SYS_recvfrom, SYS_recvmsg}) {
    if (number == reading) return descriptor_wait(static_cast<int>(first));
  }
  if (number == SYS_ppoll || number == poll_call) return poll_wait(first, second);
  if (number == SYS_openat) return opening_wait(second);
  if (number == open_call) return opening_wait(first);
  if (number == SYS_futex) return Wait{Wait::On::thread, {}};
  return std::nullopt;
}

}  // namespace

ThreadsLook look_at_threads() {
  ThreadsLook look;
  const int own = static_cast<int>(gettid());
  const int main = static_cast<int>(getpid());
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return look;
  while (const dirent* entry = readdir(tasks)) {
    const int thread = std::atoi(entry->d_name);
    if (thread <= 0 || thread == own) continue;
    const std::string task = std::string("/proc/self/task/") + entry->d_name;
    std::uint64_t& work = look.work[thread] = work_of(task, look.runnable);
    std::optional<Wait> wait = thread_wait(task);
    if (!wait) continue;
    wait->main_thread = thread == main;
    // A peer that the system cannot show, as in another namespace or across
    // a network, is stuck as far as the watch can tell.
    if (wait->party_process > 0 && wait->party_process != main)
      work += work_of("/proc/" + std::to_string(wait->party_process), look.runnable);
    look.waits.push_back(std::move(*wait));
  }
  closedir(tasks);
  return look;
}

}  // namespace runtime::start
