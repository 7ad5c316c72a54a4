// Starts a program and measures, from outside it, how long it takes to show
// its first painted frame, and how much memory it needed to get there.
//
// The clock starts right before the program is forked. On X, every window
// made on the root window is watched with the X DAMAGE extension, and the
// frame counts as painted when the first window that has been mapped reports
// damage: the program has put pixels on the screen. Under Wayland a client
// cannot see another's surfaces, so the compositor's own protocol log is read
// instead (Weston run with WAYLAND_DEBUG=server, its standard error going to
// the log): the frame counts as painted when a surface the program made a
// toplevel window of is committed with a buffer attached, at the time the
// compositor stamped on that request. The program is then ended, and its
// peak resident memory and processor time read from what the kernel reports
// for it.
//
// Usage: first_frame PROGRAM [ARGUMENT...]
//        first_frame --wayland-log LOG PROGRAM [ARGUMENT...]
// Prints one line: milliseconds to the window's mapping (under Wayland, to
// its becoming a toplevel), milliseconds to its first painted frame, the peak
// resident memory in KiB, and the processor time the program had used when it
// was ended, in milliseconds. The program is ended as soon as the frame is
// seen, so the last two are close to what it needed to get there.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): kill() is POSIX's, not <csignal>'s
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <thread>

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

// What was seen of the program's window, in milliseconds from its start; a
// moment not seen is negative.
struct Frame {
  double mapped_ms = -1;
  double painted_ms = -1;
  bool program_ended = false;  // by itself, before it painted; it is reaped
};

struct Usage {
  double processor_ms;  // user and system time, of every thread
  long peak_resident_kib;
};

pid_t start_program(char** program_arguments) {
  const pid_t program = fork();
  if (program == 0) {
    execvp(program_arguments[0], program_arguments);
    std::perror("first_frame: exec");
    _exit(127);
  }
  if (program < 0) std::perror("first_frame: fork");
  return program;
}

bool has_ended(pid_t program) {
  int status = 0;
  return waitpid(program, &status, WNOHANG) == program;
}

// Ends the program and returns what it used, as the kernel accounts for it.
Usage end_program(pid_t program) {
  kill(program, SIGTERM);
  int status = 0;
  rusage usage{};
  while (wait4(program, &status, 0, &usage) < 0) {
  }
  return {milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime), usage.ru_maxrss};
}

// Watches the X display for the program's first frame. Returns nothing when
// the display cannot be watched; the reason is printed.
std::optional<Frame> watch_x_display(char** program_arguments, pid_t& program) {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection) != 0) {
    std::fprintf(stderr, "first_frame: cannot connect to the X display\n");
    return std::nullopt;
  }
  const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection, &xcb_damage_id);
  if (damage == nullptr || damage->present == 0) {
    std::fprintf(stderr, "first_frame: the X server has no DAMAGE extension\n");
    return std::nullopt;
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
    return std::nullopt;
  }

  // The program gets no share of this connection.
  fcntl(xcb_get_file_descriptor(connection), F_SETFD, FD_CLOEXEC);
  const Clock::time_point start = Clock::now();
  program = start_program(program_arguments);
  if (program < 0) return std::nullopt;

  Frame frame;
  std::set<xcb_window_t> mapped;
  pollfd display{xcb_get_file_descriptor(connection), POLLIN, 0};
  while (frame.painted_ms < 0 && Clock::now() - start < patience) {
    std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event{xcb_poll_for_event(connection),
                                                                     &std::free};
    if (!event) {
      if (xcb_connection_has_error(connection) != 0) break;
      if (has_ended(program)) {
        frame.program_ended = true;
        break;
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
      if (frame.mapped_ms < 0) frame.mapped_ms = milliseconds_since(start);
    } else if (type == damage->first_event + XCB_DAMAGE_NOTIFY) {
      const auto* damaged = reinterpret_cast<const xcb_damage_notify_event_t*>(event.get());
      if (mapped.contains(damaged->drawable)) frame.painted_ms = milliseconds_since(start);
    }
  }
  xcb_disconnect(connection);
  return frame;
}

// libwayland stamps each logged message with the wall clock in microseconds,
// kept to 32 bits: "[4142278.420]" is 4142278420 µs modulo 2^32.
std::uint32_t wayland_log_microseconds_now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 +
                                    static_cast<std::uint64_t>(now.tv_nsec) / 1000);
}

// Reads the compositor's protocol log from its present end for the program's
// first frame. Only the program starts clients meanwhile: object numbers are
// each client's own, so a surface counts only once it has been made a
// toplevel window after the start.
std::optional<Frame> watch_wayland_log(const char* log_path, char** program_arguments,
                                       pid_t& program) {
  std::ifstream log(log_path);
  if (!log) {
    std::fprintf(stderr, "first_frame: cannot read the compositor's log %s\n", log_path);
    return std::nullopt;
  }
  log.seekg(0, std::ios::end);
  const std::uint32_t start_stamp = wayland_log_microseconds_now();
  const Clock::time_point start = Clock::now();
  program = start_program(program_arguments);
  if (program < 0) return std::nullopt;

  static const std::regex stamped(R"(^\[ *(\d+)\.(\d{3})\] (.*)$)");
  static const std::regex xdg_surface_of(
      R"(get_xdg_surface\(new id xdg_surface@(\d+), wl_surface@(\d+)\))");
  static const std::regex toplevel_of(R"(^xdg_surface@(\d+)\.get_toplevel\()");
  static const std::regex attach_to(R"(^wl_surface@(\d+)\.attach\(wl_buffer@)");
  static const std::regex commit_of(R"(^wl_surface@(\d+)\.commit\(\))");
  const auto since_start = [&](const std::smatch& line) {
    const auto stamp =
        static_cast<std::uint32_t>(std::stoull(line[1]) * 1000 + std::stoull(line[2]));
    return static_cast<double>(static_cast<std::uint32_t>(stamp - start_stamp)) / 1e3;
  };

  Frame frame;
  std::map<std::string, std::string> surface_of_xdg_surface;
  std::set<std::string> toplevels;
  std::set<std::string> with_buffer;
  std::string text;
  while (frame.painted_ms < 0 && Clock::now() - start < patience) {
    if (!std::getline(log, text)) {
      // A line still being written is read again, whole, on the next turn.
      log.clear();
      if (has_ended(program)) {
        frame.program_ended = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    std::smatch line;
    std::smatch part;
    if (!std::regex_match(text, line, stamped)) continue;
    const std::string message = line[3];
    if (std::regex_search(message, part, xdg_surface_of)) {
      surface_of_xdg_surface[part[1]] = part[2];
    } else if (std::regex_search(message, part, toplevel_of)) {
      toplevels.insert(surface_of_xdg_surface[part[1]]);
      if (frame.mapped_ms < 0) frame.mapped_ms = since_start(line);
    } else if (std::regex_search(message, part, attach_to)) {
      with_buffer.insert(part[1]);
    } else if (std::regex_search(message, part, commit_of) && toplevels.contains(part[1]) &&
               with_buffer.contains(part[1])) {
      frame.painted_ms = since_start(line);
    }
  }
  return frame;
}

}  // namespace

int main(int argc, char** argv) {
  const char* wayland_log = nullptr;
  char** program_arguments = argv + 1;
  if (argc >= 3 && std::string_view(argv[1]) == "--wayland-log") {
    wayland_log = argv[2];
    program_arguments = argv + 3;
  }
  if (*program_arguments == nullptr) {
    std::fprintf(stderr, "usage: %s [--wayland-log LOG] PROGRAM [ARGUMENT...]\n", argv[0]);
    return 2;
  }
  pid_t program = -1;
  std::optional<Frame> frame;
  try {
    frame = wayland_log != nullptr ? watch_wayland_log(wayland_log, program_arguments, program)
                                   : watch_x_display(program_arguments, program);
  } catch (const std::exception& error) {
    // A compositor's log that the watch cannot read, say.
    std::fprintf(stderr, "first_frame: %s\n", error.what());
    frame.reset();
  }
  if (!frame) {
    if (program > 0) end_program(program);
    return 1;
  }
  if (frame->program_ended) {
    std::fprintf(stderr, "first_frame: %s ended before it painted a window\n", *program_arguments);
    return 1;
  }
  const Usage used = end_program(program);
  if (frame->painted_ms < 0) {
    std::fprintf(stderr, "first_frame: %s painted no window within %lld seconds\n",
                 *program_arguments, static_cast<long long>(patience.count()));
    return 1;
  }
  std::printf("%.2f %.2f %ld %.2f\n", frame->mapped_ms, frame->painted_ms, used.peak_resident_kib,
              used.processor_ms);
  return 0;
}
