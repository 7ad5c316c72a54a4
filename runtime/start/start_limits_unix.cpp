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

// kib beyond a field of /proc/self/status in KiB, such as "VmSize:"; 0
// without the file.
std::uint64_t kib_beyond(std::string_view field, std::uint64_t kib) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field))
      return std::strtoull(line.c_str() + field.size(), nullptr, 10) + kib;
  }
  return 0;
}

// How many more descriptors the process can open, up to wanted: the limit
// counts the numbers below it, and any may be inherited.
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

// How many more threads the process can start, up to wanted, all alive at
// once, as the limit counts every process and thread of the user's on the
// machine. None is started where /proc/loadavg's count of them all leaves
// wanted plainly free, which saves a fortieth of the start.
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

// What the start needs of a limit, from exec to the painted window, in the
// unit of its line, beyond what the process holds by now; 0 where the system
// does not tell. Measured on Debian 12 and 13 under X, with and without the
// buses, the GTK theme and a cold font cache, and on 12 under
// AddressSanitizer; each is twice the most measured or more, as address
// space and descriptors cost nothing unused, and running out half way can
// harm the machine's font cache.
struct Need {
  int resource;
  std::uint64_t unit_bytes;
  const Line& line;
  std::uint64_t (*least)(std::uint64_t limit);
};

constexpr Need needs[] = {
    // The start worked with 128 KiB, and ended on SIGSEGV with 64.
    {RLIMIT_STACK, 1024, lines::stack_too_small, [](std::uint64_t) { return std::uint64_t{1024}; }},
    // Checked before what reads /proc. Most measured: 11 beyond the standard
    // streams, with the GTK theme and the screen readers' bus.
    {RLIMIT_NOFILE, 1, lines::too_few_files,
     [](std::uint64_t limit) { return limit + 32 - free_descriptors(32); }},
    // Most measured: 514 MiB, with the GTK theme on Debian 13.
    {RLIMIT_AS, 1024, lines::too_little_address_space,
     [](std::uint64_t) { return kib_beyond("VmSize:", 1024 * 1024); }},
    // Most measured: 56 MiB, with the GTK theme under AddressSanitizer.
    {RLIMIT_DATA, 1024, lines::too_little_data,
     [](std::uint64_t) { return kib_beyond("VmData:", 128 * 1024); }},
    // Most measured: 4 threads beside the main one, and the font preload's.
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
