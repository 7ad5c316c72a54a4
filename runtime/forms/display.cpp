#include "runtime/forms/display.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstring>
#endif

namespace runtime::forms {

#if defined(__linux__)
namespace {

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

enum class XConnection { made, refused, unanswered };

// Setting up an X connection takes milliseconds, even across a slow network.
// A server that has stopped or hung accepts the connection and never answers,
// and xcb_connect, like Qt after it, would wait for it for ever.
constexpr std::chrono::seconds x_answer_timeout{10};

// Connects to the X display as Qt's xcb platform does, giving up on a server
// that does not answer in time. The attempt runs on a thread of its own that
// is left waiting if the server never answers; it shares only the outcome.
XConnection connect_to_x_display(const std::string& display) {
  struct Attempt {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool connected = false;
  };
  const auto attempt = std::make_shared<Attempt>();
  std::thread([attempt, display] {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const bool connected = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    const std::lock_guard lock(attempt->mutex);
    attempt->done = true;
    attempt->connected = connected;
    attempt->finished.notify_one();
  }).detach();
  std::unique_lock lock(attempt->mutex);
  if (!attempt->finished.wait_for(lock, x_answer_timeout, [&] { return attempt->done; }))
    return XConnection::unanswered;
  return attempt->connected ? XConnection::made : XConnection::refused;
}

// What keeps a platform from reaching its display, as the report's line
// says it; empty when nothing does.
std::string x_display_problem(std::string_view display) {
  if (display.empty()) return "не задан DISPLAY (DISPLAY is not set)";
  const std::string name(display);
  switch (connect_to_x_display(name)) {
    case XConnection::made:
      return {};
    case XConnection::refused:
      return "не удаётся подключиться к X-дисплею " + name + " (cannot connect to X display " +
             name + ")";
    case XConnection::unanswered:
      return "X-дисплей " + name + " не отвечает (X display " + name + " does not answer)";
  }
  __builtin_unreachable();
}

bool unix_socket_accepts(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int socket_descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_descriptor < 0) return false;
  const bool accepted =
      connect(socket_descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(socket_descriptor);
  return accepted;
}

std::string wayland_display_problem() {
  // A compositor listens on a socket named by WAYLAND_DISPLAY (wayland-0 by
  // default), relative to XDG_RUNTIME_DIR unless the name is a path.
  std::string display(environment("WAYLAND_DISPLAY"));
  if (display.empty()) display = "wayland-0";
  std::string path = display;
  if (display.front() != '/') {
    const std::string_view runtime_directory = environment("XDG_RUNTIME_DIR");
    if (runtime_directory.empty()) return "не задан XDG_RUNTIME_DIR (XDG_RUNTIME_DIR is not set)";
    path = std::string(runtime_directory) + "/" + display;
  }
  if (unix_socket_accepts(path)) return {};
  return "не удаётся подключиться к Wayland-дисплею " + display +
         " (cannot connect to Wayland display " + display + ")";
}

std::vector<std::string> platforms_qt_would_try(std::string_view platform_option,
                                               std::string_view x_display) {
  std::vector<std::string> platforms;
  const std::string_view chosen =
      platform_option.empty() ? environment("QT_QPA_PLATFORM") : platform_option;
  if (!chosen.empty()) {
    // "name:option,option;name2": the names, in order, without their options.
    std::string_view rest = chosen;
    while (!rest.empty()) {
      const std::string_view entry = rest.substr(0, rest.find(';'));
      rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
      const std::string_view name = entry.substr(0, entry.find(':'));
      if (!name.empty()) platforms.emplace_back(name);
    }
    return platforms;
  }
  if (!environment("WAYLAND_DISPLAY").empty() || environment("XDG_SESSION_TYPE") == "wayland")
    platforms.emplace_back("wayland");
  if (!x_display.empty()) platforms.emplace_back("xcb");
  return platforms;
}

}  // namespace

std::optional<std::string> display_problem(std::string_view platform_option,
                                           std::string_view display_option) {
  const std::string_view x_display =
      display_option.empty() ? environment("DISPLAY") : display_option;
  const std::vector<std::string> platforms = platforms_qt_would_try(platform_option, x_display);
  if (platforms.empty())
    return "нет дисплея: не заданы ни DISPLAY, ни WAYLAND_DISPLAY "
           "(no display: neither DISPLAY nor WAYLAND_DISPLAY is set)";
  std::string problems;
  for (const std::string& platform : platforms) {
    std::string problem;
    if (platform == "xcb")
      problem = x_display_problem(x_display);
    else if (platform.starts_with("wayland"))
      problem = wayland_display_problem();
    if (problem.empty()) return std::nullopt;
    if (!problems.empty()) problems += "; ";
    problems += problem;
  }
  return problems;
}

#else

std::optional<std::string> display_problem(std::string_view, std::string_view) {
  return std::nullopt;
}

#endif

}  // namespace runtime::forms
