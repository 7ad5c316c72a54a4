#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/start/start_limits.h"

namespace runtime::start {
namespace {

// kib beyond the KiB that a field of /proc/self/status gives, such as
// "VmSize:"; 0 where the system has no such file.
std::uint64_t kib_beyond(std::string_view field, std::uint64_t kib) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field))
      return std::strtoull(line.c_str() + field.size(), nullptr, 10) + kib;
  }
  return 0;
}

// How many descriptors the process can still open, up to wanted: found by
// opening them, as the limit counts the numbers below it, whichever are in
// use, and the process may have inherited any.
std::uint64_t free_descriptors(std::uint64_t wanted) {
  std::vector<int> opened;
  while (opened.size() < wanted) {
    const int descriptor = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) break;
    opened.push_back(descriptor);
  }
  for (const int descriptor : opened)
    close(descriptor);
  return opened.size();
}

// How many threads the process can still start, up to wanted: found by
// starting them, all alive at once and waiting, as the limit on a user's
// processes counts every process and thread of the user's on the machine
// (and none of root's). Where the machine's count of them all, in
// /proc/loadavg ("running/total"), leaves wanted plainly free, no thread is
// started: that saves a millisecond, a fortieth of the start.
std::uint64_t free_threads(std::uint64_t limit, std::uint64_t wanted) {
  unsigned long long total = 0;
  if (std::FILE* load = std::fopen("/proc/loadavg", "re")) {
    const bool read = std::fscanf(load, "%*s %*s %*s %*u/%llu", &total) == 1;
    std::fclose(load);
    if (read && total + wanted <= limit) return wanted;
  }
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return 0;
  // The smallest stack that the sanitizers too can start a thread on.
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  std::mutex gate;
  gate.lock();
  const auto pass = [](void* gate) -> void* {
    const std::lock_guard passing(*static_cast<std::mutex*>(gate));
    return nullptr;
  };
  std::vector<pthread_t> started;
  while (started.size() < wanted) {
    pthread_t thread{};
    if (pthread_create(&thread, &attributes, pass, &gate) != 0) break;
    started.push_back(thread);
  }
  pthread_attr_destroy(&attributes);
  gate.unlock();
  for (const pthread_t thread : started)
    pthread_join(thread, nullptr);
  return started.size();
}

// What the start needs of one limit, from exec to the painted window, beyond
// what the process holds when it is checked, in the unit of the limit's line
// (KiB or a count); 0 where the system does not tell. Each figure was
// measured on Debian 12 (Qt 6.4) and 13 (Qt 6.8) under X, with and without a
// session bus and the screen readers' bus, with Debian's GTK platform theme,
// and with a private font cache built from nothing; on Debian 12 in the
// AddressSanitizer build as well, whose 20 TiB of shadow and allocator space
// are in use by then. Each is about twice the most measured or more: address
// space and descriptors cost nothing until used, while a start that runs out
// of them half way can harm the machine's font cache.
struct Need {
  int resource;
  std::uint64_t unit_bytes;
  const Line& line;
  std::uint64_t (*least)(std::uint64_t limit);
};

constexpr Need needs[] = {
    // The main thread's stack: Qt's start, the layout of the captions, a
    // report's dialog. The start worked with 128 KiB and ended on SIGSEGV
    // with 64, in both builds and with the GTK theme; below 16 the process
    // does not even reach main.
    {RLIMIT_STACK, 1024, lines::stack_too_small, [](std::uint64_t) { return std::uint64_t{1024}; }},
    // Descriptors open at once, checked before what reads /proc, which takes
    // one: the display's socket, the session bus's, GLib's wake-up
    // descriptors, fontconfig's files and the font files it maps. Most
    // measured: 11 beyond the three standard streams, with the GTK theme and
    // the screen readers' bus.
    {RLIMIT_NOFILE, 1, lines::too_few_files,
     [](std::uint64_t limit) { return limit + 32 - free_descriptors(32); }},
    // Address space: the libraries Qt loads (its platform plugin, the X and
    // GL libraries, the theme's), fontconfig's caches, which it maps whole,
    // and each thread's stack and malloc arena, 8 and 64 MiB. Most measured:
    // 514 MiB, with the GTK theme on Debian 13 (417 on Debian 12; the plain
    // start 222 on both; with AddressSanitizer, whose allocator is reserved
    // already, 224 and 35 MiB).
    {RLIMIT_AS, 1024, lines::too_little_address_space,
     [](std::uint64_t) { return kib_beyond("VmSize:", 1024 * 1024); }},
    // Of that, the private writable part (malloc's heap, the libraries'
    // data), which the data limit counts. Most measured: 56 MiB, with the GTK
    // theme under AddressSanitizer (36 without, 44 on Debian 13).
    {RLIMIT_DATA, 1024, lines::too_little_data,
     [](std::uint64_t) { return kib_beyond("VmData:", 128 * 1024); }},
    // Threads and processes under the same user: Qt's X event reader and
    // D-Bus threads, GLib's workers, the run's watch, the font preload while
    // Qt connects. Most measured: 4 threads beside the main one, with the GTK
    // theme on Debian 13, before the preload, which adds one.
    {RLIMIT_NPROC, 1, lines::too_few_processes,
     [](std::uint64_t limit) { return limit + 16 - free_threads(limit, 16); }},
};

}  // namespace

std::optional<std::string> meet_start_limits(Language language) {
#ifdef __GLIBC__
  constexpr std::size_t thread_stack_bytes = 8 * 1024 * 1024;
  pthread_attr_t attributes;
  if (pthread_getattr_default_np(&attributes) == 0) {
    std::size_t size = 0;
    if (pthread_attr_getstacksize(&attributes, &size) == 0 && size > thread_stack_bytes &&
        pthread_attr_setstacksize(&attributes, thread_stack_bytes) == 0)
      pthread_setattr_default_np(&attributes);
    pthread_attr_destroy(&attributes);
  }
#endif
  for (const Need& need : needs) {
    rlimit limit{};
    if (getrlimit(need.resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) continue;
    const std::uint64_t value = limit.rlim_cur / need.unit_bytes;
    if (const std::uint64_t least = need.least(value); value < least)
      return line_in(language, need.line, {std::to_string(least)});
  }
  return std::nullopt;
}

}  // namespace runtime::start
