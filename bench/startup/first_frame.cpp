// Starts a program and measures, from outside it, how long it takes to show
// its first painted frame on the X display, and how much memory it needed to
// get there.
//
// The clock starts right before the program is forked. Every window made on
// the root window is watched with the X DAMAGE extension, and the frame counts
// as painted when the first window that has been mapped reports damage: the
// program has put pixels on the screen. The program is then ended, and its
// peak resident memory and processor time read from what the kernel reports
// for it.
//
// Usage: first_frame PROGRAM [ARGUMENT...]
// Prints one line: milliseconds to the window's mapping, milliseconds to its
// first painted frame, the peak resident memory in KiB, and the processor
// time the program had used when it was ended, in milliseconds. The program
// is ended as soon as the frame is seen, so the last two are close to what
// it needed to get there.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>

namespace {

using Clock = std::chrono::steady_clock;

// How long a program may take to paint before the measurement is given up.
constexpr std::chrono::seconds patience{30};

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double milliseconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
}

struct Usage {
  double processor_ms;  // user and system time, of every thread
  long peak_resident_kib;
};

// Ends the program and returns what it used, as the kernel accounts for it.
Usage end_program(pid_t program) {
  kill(program, SIGTERM);
  int status = 0;
  rusage usage{};
  while (wait4(program, &status, 0, &usage) < 0) {
  }
  return {milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime), usage.ru_maxrss};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENT...]\n", argv[0]);
    return 2;
  }
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection) != 0) {
    std::fprintf(stderr, "first_frame: cannot connect to the X display\n");
    return 1;
  }
  const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection, &xcb_damage_id);
  if (damage == nullptr || damage->present == 0) {
    std::fprintf(stderr, "first_frame: the X server has no DAMAGE extension\n");
    return 1;
  }
  // A client must agree a version before it may use the extension.
  std::free(xcb_damage_query_version_reply(
      connection, xcb_damage_query_version(connection, XCB_DAMAGE_MAJOR_VERSION, 0), nullptr));

  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  // Checked, so the server has the selection in place before the program starts.
  if (std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error{
          xcb_request_check(connection, xcb_change_window_attributes_checked(
                                            connection, root, XCB_CW_EVENT_MASK, &events)),
          &std::free}) {
    std::fprintf(stderr, "first_frame: cannot watch the root window\n");
    return 1;
  }

  // The program gets no share of this connection.
  fcntl(xcb_get_file_descriptor(connection), F_SETFD, FD_CLOEXEC);
  const Clock::time_point start = Clock::now();
  const pid_t program = fork();
  if (program < 0) {
    std::perror("first_frame: fork");
    return 1;
  }
  if (program == 0) {
    execvp(argv[1], argv + 1);
    std::perror("first_frame: exec");
    _exit(127);
  }

  std::set<xcb_window_t> mapped;
  double mapped_ms = -1;
  double painted_ms = -1;
  pollfd display{xcb_get_file_descriptor(connection), POLLIN, 0};
  while (painted_ms < 0 && Clock::now() - start < patience) {
    std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event{xcb_poll_for_event(connection),
                                                                     &std::free};
    if (!event) {
      if (xcb_connection_has_error(connection) != 0) break;
      int status = 0;
      if (waitpid(program, &status, WNOHANG) == program) {
        std::fprintf(stderr, "first_frame: %s ended before it painted a window\n", argv[1]);
        return 1;
      }
      poll(&display, 1, 100);
      continue;
    }
    const int type = event->response_type & 0x7f;
    if (type == XCB_CREATE_NOTIFY) {
      // The damage is watched from the window's creation rather than its
      // mapping: a program may map its window and paint it before a request
      // made on hearing of the mapping reaches the server, and that frame would
      // be missed. Nothing shows in a window that is not mapped.
      const auto* created = reinterpret_cast<const xcb_create_notify_event_t*>(event.get());
      if (created->parent == root)
        xcb_damage_create(connection, xcb_generate_id(connection), created->window,
                          XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
      xcb_flush(connection);
    } else if (type == XCB_MAP_NOTIFY) {
      const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
      mapped.insert(map->window);
      if (mapped_ms < 0) mapped_ms = milliseconds_since(start);
    } else if (type == damage->first_event + XCB_DAMAGE_NOTIFY) {
      const auto* damaged = reinterpret_cast<const xcb_damage_notify_event_t*>(event.get());
      if (mapped.contains(damaged->drawable)) painted_ms = milliseconds_since(start);
    }
  }

  const Usage used = end_program(program);
  xcb_disconnect(connection);
  if (painted_ms < 0) {
    std::fprintf(stderr, "first_frame: %s painted no window within %lld seconds\n", argv[1],
                 static_cast<long long>(patience.count()));
    return 1;
  }
  std::printf("%.2f %.2f %ld %.2f\n", mapped_ms, painted_ms, used.peak_resident_kib,
              used.processor_ms);
  return 0;
}
