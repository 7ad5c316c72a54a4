#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "runtime/start/start_limits.h"

namespace runtime::start {
namespace {

// What the start needs beyond what the process holds when it is checked,
// from exec to the painted window. Each was measured on Debian 12 (Qt 6.4)
// and 13 (Qt 6.8) under X, with and without a session bus, with Qt's bridge
// to the screen readers' bus always on, with Debian's GTK platform theme,
// and with a private font cache built from nothing; on Debian 12 in the
// AddressSanitizer build as well. That build reserves some 20 TiB of shadow
// and allocator space before main, which is in use by the time the limits
// are checked, so the same figures serve it; a limit too low for that
// reservation ends the process before main, in the sanitizer's own words.
// Each figure is about twice the most measured or more: address space and
// descriptors cost nothing until used, while a start that runs out of them
// half way can harm the machine's font cache.
struct StartNeeds {
  // Address space, in KiB: the libraries Qt loads (its platform plugin, the
  // X and GL libraries, the theme's), fontconfig's caches, which it maps
  // whole, and each thread's stack and malloc arena, 8 and 64 MiB. Most
  // measured: 514 MiB, with the GTK theme on Debian 13 (417 on Debian 12;
  // the plain start 222 on both; with AddressSanitizer, whose allocator is
  // reserved already, 224 and 35 MiB).
  std::uint64_t address_space_kib;
  // Of that, the private writable part (malloc's heap, the libraries' data),
  // which the data limit counts. Most measured: 56 MiB, with the GTK theme
  // under AddressSanitizer (36 without, 44 on Debian 13).
  std::uint64_t data_kib;
  // Descriptors open at once: the display's socket, the session bus's,
  // GLib's wake-up descriptors, fontconfig's files and the font files it
  // maps. Most measured: 11 beyond the three standard streams, with the GTK
  // theme and the screen readers' bus.
  int descriptors;
  // The main thread's stack, in KiB, which the stack limit bounds: Qt's
  // start, the layout of the captions, a report's dialog. The start worked
  // with 128 KiB and ended on SIGSEGV with 64, in both builds and with the
  // GTK theme; below 16 the process does not even reach main.
  std::uint64_t stack_kib;
  // Threads started, and processes started under the same user: Qt's X event
  // reader and D-Bus threads, GLib's workers, the run's watch, the font
  // preload while Qt connects (font_preload.h), and the dbus-launch that Qt
  // starts where there is no session bus. Most measured: 4 threads beside the
  // main one, with the GTK theme on Debian 13, and dbus-launch with its bus,
  // before the preload; it adds one at the most.
  int threads;
};

constexpr StartNeeds start_needs{
    .address_space_kib = 1024 * 1024,
    .data_kib = 128 * 1024,
    .descriptors = 32,
    .stack_kib = 1024,
    .threads = 16,
};

// The stack that threads get where the limit would give them more: glibc's
// and most systems' default, far more than any thread of the program uses.
constexpr std::size_t thread_stack_bytes = 8 * 1024 * 1024;

// The trial threads only wait: the smallest stack that the sanitizers too
// can start a thread on.
constexpr std::size_t trial_stack_bytes = 256 * 1024;

std::optional<rlim_t> soft_limit(int resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return limit.rlim_cur;
}

// A field of /proc/self/status in KiB, such as "VmSize"; nothing where the
// system has no such file.
std::optional<std::uint64_t> status_kib(std::string_view field) {
  std::FILE* status = std::fopen("/proc/self/status", "re");
  if (status == nullptr) return std::nullopt;
  std::optional<std::uint64_t> value;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    const std::string_view text(line);
    if (text.starts_with(field) && text.substr(field.size()).starts_with(':')) {
      value = std::strtoull(line + field.size() + 1, nullptr, 10);
      break;
    }
  }
  std::fclose(status);
  return value;
}

// How many descriptors the process can still open, up to wanted: found by
// opening them, as the limit counts the numbers below it, whichever are in
// use, and the process may have inherited any.
int free_descriptors(int wanted) {
  std::vector<int> opened;
  for (int i = 0; i < wanted; ++i) {
    const int descriptor = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) break;
    opened.push_back(descriptor);
  }
  for (const int descriptor : opened)
    close(descriptor);
  return static_cast<int>(opened.size());
}

// How many threads the process can still start, up to wanted: found by
// starting them, all waiting until the last has started, as the limit on a
// user's processes counts every one of the user's processes and threads on
// the machine, and none counts for root.
struct Gate {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
};

void* wait_at(void* gate_pointer) {
  auto& gate = *static_cast<Gate*>(gate_pointer);
  std::unique_lock lock(gate.mutex);
  gate.opened.wait(lock, [&] { return gate.open; });
  return nullptr;
}

int free_threads(int wanted) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return 0;
  pthread_attr_setstacksize(&attributes, trial_stack_bytes);
  Gate gate;
  std::vector<pthread_t> started;
  for (int i = 0; i < wanted; ++i) {
    pthread_t thread;
    if (pthread_create(&thread, &attributes, wait_at, &gate) != 0) break;
    started.push_back(thread);
  }
  pthread_attr_destroy(&attributes);
  {
    const std::lock_guard lock(gate.mutex);
    gate.open = true;
  }
  gate.opened.notify_all();
  for (const pthread_t thread : started)
    pthread_join(thread, nullptr);
  return static_cast<int>(started.size());
}

// Whether the limit on a user's processes leaves wanted more threads without
// a trial: where it is unlimited, or higher by wanted than the count of every
// process and thread on the machine, which /proc/loadavg gives as its fourth
// field ("running/total") and which the user's own count cannot exceed.
// Starting the trial threads takes about a millisecond, a fortieth of the
// start, which this saves wherever the machine is far from the limit.
bool threads_plainly_free(int wanted) {
  const std::optional<rlim_t> limit = soft_limit(RLIMIT_NPROC);
  if (!limit) return true;
  std::FILE* load = std::fopen("/proc/loadavg", "re");
  if (load == nullptr) return false;
  unsigned long long total = 0;
  const bool read = std::fscanf(load, "%*s %*s %*s %*u/%llu", &total) == 1;
  std::fclose(load);
  return read && total + static_cast<unsigned long long>(wanted) <= *limit;
}

}  // namespace

std::optional<std::string> start_limits_problem(Language language) {
  const auto needs = [language](const Line& line, std::uint64_t needed) {
    return line_in(language, line, {std::to_string(needed)});
  };
  if (const std::optional<rlim_t> limit = soft_limit(RLIMIT_STACK);
      limit && *limit / 1024 < start_needs.stack_kib)
    return needs(lines::stack_too_small, start_needs.stack_kib);

  // Descriptors first: reading what the process holds takes one.
  const int descriptors = free_descriptors(start_needs.descriptors);
  if (descriptors < start_needs.descriptors)
    return needs(lines::too_few_files,
                 soft_limit(RLIMIT_NOFILE).value_or(0) +
                     static_cast<std::uint64_t>(start_needs.descriptors - descriptors));

  // The stacks of the threads the start adds are in the figure measured.
  if (const std::optional<rlim_t> limit = soft_limit(RLIMIT_AS)) {
    if (const std::optional<std::uint64_t> in_use = status_kib("VmSize")) {
      const std::uint64_t needed = *in_use + start_needs.address_space_kib;
      if (*limit / 1024 < needed) return needs(lines::too_little_address_space, needed);
    }
  }
  if (const std::optional<rlim_t> limit = soft_limit(RLIMIT_DATA)) {
    if (const std::optional<std::uint64_t> in_use = status_kib("VmData")) {
      const std::uint64_t needed = *in_use + start_needs.data_kib;
      if (*limit / 1024 < needed) return needs(lines::too_little_data, needed);
    }
  }

  if (threads_plainly_free(start_needs.threads)) return std::nullopt;
  const int threads = free_threads(start_needs.threads);
  if (threads < start_needs.threads)
    return needs(lines::too_few_processes,
                 soft_limit(RLIMIT_NPROC).value_or(0) +
                     static_cast<std::uint64_t>(start_needs.threads - threads));
  return std::nullopt;
}

void bound_thread_stacks() {
#ifdef __GLIBC__
  pthread_attr_t attributes;
  if (pthread_getattr_default_np(&attributes) != 0) return;
  std::size_t size = 0;
  if (pthread_attr_getstacksize(&attributes, &size) == 0 && size > thread_stack_bytes &&
      pthread_attr_setstacksize(&attributes, thread_stack_bytes) == 0)
    pthread_setattr_default_np(&attributes);
  pthread_attr_destroy(&attributes);
#endif
}

}  // namespace runtime::start
