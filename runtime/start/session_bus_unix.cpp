#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/start/session_bus.h"

namespace runtime::start {
namespace {

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

// An address of no transport that libdbus or GDBus knows.
constexpr const char* no_bus_address = "disabled:";

// The runtime directory's bus, where it is a socket of the user's own, as
// libdbus takes it.
std::optional<std::string> runtime_directory_bus() {
  const std::string_view directory = environment("XDG_RUNTIME_DIR");
  if (directory.empty()) return std::nullopt;
  std::string path = std::string(directory) + "/bus";
  struct stat status = {};
  if (stat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode) || status.st_uid != getuid())
    return std::nullopt;
  return path;
}

// A value of an address, with every byte but the few that D-Bus leaves as
// they are written as %XX.
std::string escaped_value(std::string_view value) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string escaped;
  for (const char character : value) {
    const auto byte = static_cast<unsigned char>(character);
    if ((byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
        (byte >= 'A' && byte <= 'Z') || std::strchr("-_/\\.*", character) != nullptr) {
      escaped += character;
    } else {
      escaped += '%';
      escaped += digits[byte >> 4];
      escaped += digits[byte & 0xf];
    }
  }
  return escaped;
}

std::string unescaped_value(std::string_view value) {
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '%' && i + 2 < value.size()) {
      text +=
          static_cast<char>(std::strtol(std::string(value.substr(i + 1, 2)).c_str(), nullptr, 16));
      i += 2;
    } else {
      text += value[i];
    }
  }
  return text;
}

// The value of key in an entry's options ("key=value,key=value"), or none.
std::optional<std::string> option(std::string_view options, std::string_view key) {
  while (!options.empty()) {
    const std::string_view pair = options.substr(0, options.find(','));
    options.remove_prefix(std::min(options.size(), pair.size() + 1));
    if (pair.size() > key.size() && pair.starts_with(key) && pair[key.size()] == '=')
      return unescaped_value(pair.substr(key.size() + 1));
  }
  return std::nullopt;
}

// Waits until a connection in progress is made or refused, or the deadline
// passes; true unless it was refused.
bool connection_not_refused(int descriptor, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    pollfd watched{descriptor, POLLOUT, 0};
    const int ready = poll(&watched, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return ready == 0;
    int error = 0;
    socklen_t size = sizeof error;
    return getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
  }
}

int connect_address(int family, const sockaddr* address, socklen_t size,
                    std::chrono::steady_clock::time_point deadline) {
  const int descriptor = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (descriptor < 0) return -1;
  if (connect(descriptor, address, size) == 0) return descriptor;
  // A Unix socket whose backlog is full would keep libdbus waiting.
  if ((errno == EINPROGRESS || errno == EAGAIN) && connection_not_refused(descriptor, deadline))
    return descriptor;
  close(descriptor);
  return -1;
}

int connect_unix(const std::string& path, bool abstract,
                 std::chrono::steady_clock::time_point deadline) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t offset = abstract ? 1 : 0;
  if (path.empty() || path.size() + offset >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() +
                                           (abstract ? 0 : 1));
  return connect_address(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), size, deadline);
}

int connect_tcp(std::string_view options, std::chrono::steady_clock::time_point deadline) {
  const std::string host = option(options, "host").value_or("localhost");
  const std::optional<std::string> port = option(options, "port");
  if (!port) return -1;
  const std::optional<std::string> family = option(options, "family");
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_family = family == "ipv4" ? AF_INET : family == "ipv6" ? AF_INET6 : AF_UNSPEC;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port->c_str(), &hints, &found) != 0) return -1;
  int descriptor = -1;
  for (const addrinfo* at = found; at != nullptr && descriptor < 0; at = at->ai_next)
    descriptor = connect_address(at->ai_family, at->ai_addr, at->ai_addrlen, deadline);
  freeaddrinfo(found);
  return descriptor;
}

int connect_entry(std::string_view entry, std::chrono::steady_clock::time_point deadline) {
  const std::size_t colon = entry.find(':');
  if (colon == std::string_view::npos) return -1;
  const std::string_view transport = entry.substr(0, colon);
  const std::string_view options = entry.substr(colon + 1);
  if (transport == "unix") {
    if (const std::optional<std::string> path = option(options, "path"))
      return connect_unix(*path, false, deadline);
    if (const std::optional<std::string> name = option(options, "abstract"))
      return connect_unix(*name, true, deadline);
    if (option(options, "runtime") == "yes") {
      const std::optional<std::string> path = runtime_directory_bus();
      return path ? connect_unix(*path, false, deadline) : -1;
    }
    return -1;
  }
  if (transport == "tcp" || transport == "nonce-tcp") return connect_tcp(options, deadline);
  return -1;
}

}  // namespace

void settle_session_bus_address() {
  const std::string_view address = environment("DBUS_SESSION_BUS_ADDRESS");
  if (!address.empty() && address != "autolaunch:") return;
  const std::optional<std::string> path = runtime_directory_bus();
  const std::string settled = path ? "unix:path=" + escaped_value(*path) : no_bus_address;
  setenv("DBUS_SESSION_BUS_ADDRESS", settled.c_str(), 1);
}

int connect_session_bus(std::chrono::steady_clock::time_point deadline) {
  std::string_view entries = environment("DBUS_SESSION_BUS_ADDRESS");
  while (!entries.empty()) {
    const std::string_view entry = entries.substr(0, entries.find(';'));
    entries.remove_prefix(std::min(entries.size(), entry.size() + 1));
    const int descriptor = connect_entry(entry, deadline);
    if (descriptor >= 0) return descriptor;
  }
  return -1;
}

}  // namespace runtime::start
