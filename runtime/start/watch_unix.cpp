#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "runtime/start/waits.h"

// Linux tells of each thread of a process under /proc/self/task/ID: "stat"
// its processor time, "io" the bytes it has read and written, "syscall" the
// system call it is blocked in and that call's arguments. A process may read
// all three of its own threads, and its own memory, where the arguments
// point, through process_vm_readv, which fails rather than faults where a
// thread has moved on meanwhile. A Unix socket's peer credentials name the
// process at its other end, whose own stat tells whether it works.
namespace runtime::start {
namespace {

std::string read_small_file(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "re");
  if (file == nullptr) return {};
  std::array<char, 1024> buffer{};
  const std::size_t size = std::fread(buffer.data(), 1, buffer.size() - 1, file);
  std::fclose(file);
  return std::string(buffer.data(), size);
}

std::vector<int> thread_ids() {
  std::vector<int> ids;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return ids;
  while (const dirent* entry = readdir(tasks)) {
    const int id = std::atoi(entry->d_name);
    if (id > 0) ids.push_back(id);
  }
  closedir(tasks);
  return ids;
}

// What one stat file of /proc tells of a thread or process: its user and
// system time, the 14th and 15th fields, and whether it is working without
// spending processor time, by the 3rd: ready to run ("R") on a machine short
// of processors, or in the kernel's wait for a disk ("D"), as a cache that
// fontconfig writes on a busy disk is. Each is counted after the name, which
// is in parentheses and may hold spaces. A process's own stat counts the
// time of all its threads.
struct ProcessorUse {
  std::uint64_t ticks = 0;
  bool runnable = false;
};

ProcessorUse processor_use(const std::string& stat_path) {
  const std::string stat = read_small_file(stat_path);
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return {};
  char state = 0;
  unsigned long long user = 0;
  unsigned long long system = 0;
  if (std::sscanf(stat.c_str() + name_end + 1,
                  " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &state, &user,
                  &system) != 3)
    return {};
  return {user + system, state == 'R' || state == 'D'};
}

// The bytes a thread has read and written, through any descriptor: a thread
// that moves data gets somewhere, as one writing a font cache does.
std::uint64_t bytes_moved(int thread) {
  const std::string io = read_small_file("/proc/self/task/" + std::to_string(thread) + "/io");
  std::uint64_t bytes = 0;
  for (const std::string_view field : {"rchar:", "wchar:"}) {
    const std::size_t at = io.find(field);
    if (at != std::string::npos)
      bytes += std::strtoull(io.c_str() + at + field.size(), nullptr, 10);
  }
  return bytes;
}

// Copies size bytes at address of the process's own memory, or fails.
bool read_own_memory(std::uint64_t address, void* into, std::size_t size) {
  iovec local{into, size};
  iovec remote{reinterpret_cast<void*>(address), size};
  return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

std::optional<std::string> own_string(std::uint64_t address) {
  std::array<char, 4096> text{};
  // A name may end before a page boundary that ends the mapping: read it a
  // piece at a time.
  for (std::size_t at = 0; at < text.size() - 1; at += 64) {
    if (!read_own_memory(address + at, text.data() + at, 64)) {
      if (at == 0) return std::nullopt;
      break;
    }
    if (std::find(text.begin() + static_cast<std::ptrdiff_t>(at),
                  text.begin() + static_cast<std::ptrdiff_t>(at + 64),
                  '\0') != text.begin() + static_cast<std::ptrdiff_t>(at + 64))
      break;
  }
  return std::string(text.data());
}

// What a descriptor of the process is: a file by its name, a socket by its
// peer's, or nothing for the process's own wake-up descriptors and pipes,
// which wait on no other party.
std::optional<Wait> descriptor_wait(bool main_thread, int descriptor) {
  std::array<char, 4096> target{};
  const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  const ssize_t size = readlink(link.c_str(), target.data(), target.size() - 1);
  if (size <= 0) return std::nullopt;
  const std::string_view name(target.data(), static_cast<std::size_t>(size));
  if (name.starts_with("/")) return Wait{main_thread, Wait::On::file, std::string(name)};
  if (!name.starts_with("socket:")) return std::nullopt;
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
    return std::nullopt;
  if (peer.ss_family == AF_UNIX) {
    const auto& unix_peer = reinterpret_cast<const sockaddr_un&>(peer);
    const std::size_t path_size = length - offsetof(sockaddr_un, sun_path);
    if (path_size == 0) return std::nullopt;
    std::string path(unix_peer.sun_path, path_size);
    if (path.front() == '\0') {
      path.front() = '@';
    } else {
      path.resize(path.find('\0') == std::string::npos ? path.size() : path.find('\0'));
    }
    Wait wait{main_thread, Wait::On::socket, path};
    // The peer's process, to tell a party that works slowly from one that
    // is stuck. The system gives 0 for a process it cannot show us.
    ucred credentials{};
    socklen_t credentials_size = sizeof credentials;
    if (getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &credentials_size) == 0)
      wait.party_process = credentials.pid;
    return wait;
  }
  std::array<char, INET6_ADDRSTRLEN> host{};
  int port = 0;
  if (peer.ss_family == AF_INET) {
    const auto& inet = reinterpret_cast<const sockaddr_in&>(peer);
    inet_ntop(AF_INET, &inet.sin_addr, host.data(), host.size());
    port = ntohs(inet.sin_port);
  } else if (peer.ss_family == AF_INET6) {
    const auto& inet = reinterpret_cast<const sockaddr_in6&>(peer);
    inet_ntop(AF_INET6, &inet.sin6_addr, host.data(), host.size());
    port = ntohs(inet.sin6_port);
  } else {
    return std::nullopt;
  }
  return Wait{main_thread, Wait::On::socket, host.data(), port};
}

// The party of one polled set: the one descriptor in it that is not the
// process's own. A set of several such waits on whichever comes first, as an
// event loop does, and on nobody in particular.
std::optional<Wait> poll_wait(bool main_thread, std::uint64_t descriptors, std::uint64_t count) {
  constexpr std::uint64_t most_read = 16;
  if (count == 0 || count > most_read) return std::nullopt;
  std::array<pollfd, most_read> polled{};
  if (!read_own_memory(descriptors, polled.data(), count * sizeof(pollfd))) return std::nullopt;
  std::optional<Wait> party;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::optional<Wait> wait = descriptor_wait(main_thread, polled.at(i).fd);
    if (!wait) continue;
    if (party) return std::nullopt;
    party = std::move(wait);
  }
  return party;
}

std::optional<Wait> thread_wait(int thread, bool main_thread) {
  const std::string call =
      read_small_file("/proc/self/task/" + std::to_string(thread) + "/syscall");
  long number = -1;
  unsigned long long first = 0;
  unsigned long long second = 0;
  if (std::sscanf(call.c_str(), "%ld %llx %llx", &number, &first, &second) != 3)
    return std::nullopt;
  switch (number) {
    case SYS_read:
    case SYS_readv:
    case SYS_pread64:
    case SYS_recvfrom:
    case SYS_recvmsg:
      return descriptor_wait(main_thread, static_cast<int>(first));
#ifdef SYS_poll
    case SYS_poll:
#endif
    case SYS_ppoll:
      return poll_wait(main_thread, first, second);
#ifdef SYS_open
    case SYS_open:
      if (std::optional<std::string> name = own_string(first))
        return Wait{main_thread, Wait::On::file, *name};
      return std::nullopt;
#endif
    case SYS_openat:
      if (std::optional<std::string> name = own_string(second))
        return Wait{main_thread, Wait::On::file, *name};
      return std::nullopt;
    case SYS_futex:
      return Wait{main_thread, Wait::On::thread, {}};
    default:
      return std::nullopt;
  }
}

}  // namespace

Progress read_progress() {
  Progress progress;
  const int own = static_cast<int>(gettid());
  const int main = static_cast<int>(getpid());
  for (const int thread : thread_ids()) {
    if (thread == own) continue;
    const ProcessorUse use = processor_use("/proc/self/task/" + std::to_string(thread) + "/stat");
    progress.threads[thread] = use.ticks + bytes_moved(thread);
    progress.runnable = progress.runnable || use.runnable;
    // A thread that waits for a local process's answer gets somewhere as
    // long as that process works on it: a display server short of
    // processors, or painting a large screen, answers late but answers. A
    // stopped one, or one that spends nothing, is stuck; so is, as far as
    // the watch can tell, one it cannot see.
    const std::optional<Wait> wait = thread_wait(thread, thread == main);
    if (!wait || wait->party_process <= 0 || wait->party_process == main) continue;
    const ProcessorUse party =
        processor_use("/proc/" + std::to_string(wait->party_process) + "/stat");
    progress.parties[wait->party_process] = party.ticks;
    progress.runnable = progress.runnable || party.runnable;
  }
  return progress;
}

bool made_progress(const Progress& before, const Progress& after) {
  const auto moved = [](const std::map<int, std::uint64_t>& was,
                        const std::map<int, std::uint64_t>& is, bool counts_new) {
    return std::any_of(is.begin(), is.end(), [&](const auto& entry) {
      const auto found = was.find(entry.first);
      return found == was.end() ? counts_new : found->second != entry.second;
    });
  };
  // A party newly waited on has no earlier count to compare with: it is
  // judged from the next look on.
  return after.runnable || moved(before.threads, after.threads, true) ||
         moved(before.parties, after.parties, false);
}

std::vector<Wait> read_waits() {
  std::vector<Wait> waits;
  const int own = static_cast<int>(gettid());
  const int main = static_cast<int>(getpid());
  for (const int thread : thread_ids()) {
    if (thread == own) continue;
    if (std::optional<Wait> wait = thread_wait(thread, thread == main))
      waits.push_back(std::move(*wait));
  }
  return waits;
}

}  // namespace runtime::start
