#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xproto.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "runtime/forms/display.h"
#include "runtime/forms/platform_names.h"
#include "runtime/start/session_bus.h"

namespace runtime::forms {
namespace {

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

// The platforms Qt will try, in order. This mirrors QGuiApplication's
// choice in createPlatformIntegration, as Qt 6.4 and 6.8 make it: the names
// in QT_QPA_PLATFORM (platforms_named), or else Wayland where WAYLAND_DISPLAY
// is set or XDG_SESSION_TYPE is "wayland", then xcb where DISPLAY is set. It is a prediction
// because the line must name the display before Qt is given the chance to hang on it; once Qt runs,
// the program reads the platform Qt chose instead (QGuiApplication::platformName, as
// display_lost_line does).
std::vector<std::string> platforms_qt_would_try() {
  std::vector<std::string> platforms;
  if (!environment("QT_QPA_PLATFORM").empty()) return platforms_named();
  if (!environment("WAYLAND_DISPLAY").empty() || environment("XDG_SESSION_TYPE") == "wayland")
    platforms.emplace_back("wayland");
  if (!environment("DISPLAY").empty()) platforms.emplace_back("xcb");
  return platforms;
}

bool is_wayland(const std::string& platform) {
  return platform.starts_with("wayland");
}

// A compositor listens on a socket named by WAYLAND_DISPLAY (wayland-0 by
// default), relative to XDG_RUNTIME_DIR unless the name is a path.
std::string wayland_display() {
  const std::string_view display = environment("WAYLAND_DISPLAY");
  return display.empty() ? "wayland-0" : std::string(display);
}

std::optional<std::string> wayland_socket_path() {
  std::string display = wayland_display();
  if (display.front() == '/') return display;
  const std::string_view runtime_directory = environment("XDG_RUNTIME_DIR");
  if (runtime_directory.empty()) return std::nullopt;
  return std::string(runtime_directory) + "/" + display;
}

// A socket that accepts or refuses at once: a connection to a full backlog
// counts as accepted, as it is one that would wait.
int connect_unix_socket(const std::string& path, bool abstract) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t offset = abstract ? 1 : 0;
  if (path.size() + offset >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (descriptor < 0) return -1;
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                             path.size() + (abstract ? 0 : 1));
  if (connect(descriptor, reinterpret_cast<const sockaddr*>(&address), length) == 0 ||
      errno == EAGAIN || errno == EINPROGRESS)
    return descriptor;
  close(descriptor);
  return -1;
}

bool wayland_display_accepts() {
  const std::optional<std::string> path = wayland_socket_path();
  if (!path) return false;
  const int descriptor = connect_unix_socket(*path, false);
  if (descriptor < 0) return false;
  close(descriptor);
  return true;
}

std::string not_answering_line(const std::string& platform) {
  if (platform == "xcb") {
    const std::string display(environment("DISPLAY"));
    return "X-дисплей " + display + " не отвечает (X display " + display + " does not answer)";
  }
  if (is_wayland(platform)) {
    const std::string display = wayland_display();
    return "Wayland-дисплей " + display + " не отвечает (Wayland display " + display +
           " does not answer)";
  }
  return "платформа Qt «" + platform + "» не отвечает (Qt's platform \"" + platform +
         "\" does not answer)";
}

std::string unreachable_line(const std::string& platform) {
  if (platform == "xcb") {
    const std::string display(environment("DISPLAY"));
    return "не удаётся подключиться к X-дисплею " + display + " (cannot connect to X display " +
           display + ")";
  }
  if (is_wayland(platform)) {
    const std::string display = wayland_display();
    return "не удаётся подключиться к Wayland-дисплею " + display +
           " (cannot connect to Wayland display " + display + ")";
  }
  return "платформа Qt «" + platform + "» не может показать окно (Qt's platform \"" + platform +
         "\" cannot show a window here)";
}

bool wait_until_readable(int descriptor, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd watched{descriptor, POLLIN, 0};
    const int ready = poll(&watched, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

bool send_all(int descriptor, const std::string& bytes) {
  return send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
         static_cast<ssize_t>(bytes.size());
}

// D-Bus messages, in the little-endian form of the protocol, as far as the
// bus check needs them: a method call without arguments, and the header of
// any message, for the serial of the call it answers.
class Message {
 public:
  void align(std::size_t boundary) {
    while (bytes_.size() % boundary != 0)
      bytes_ += '\0';
  }
  void byte(char value) { bytes_ += value; }
  void uint32(std::uint32_t value) {
    align(4);
    for (int shift = 0; shift < 32; shift += 8)
      bytes_ += static_cast<char>((value >> shift) & 0xff);
  }
  void text(std::string_view value) {
    uint32(static_cast<std::uint32_t>(value.size()));
    bytes_ += value;
    bytes_ += '\0';
  }
  // A header field: its code, and a variant of one string or object path.
  void field(char code, char type, std::string_view value) {
    align(8);
    byte(code);
    byte(1);
    byte(type);
    byte('\0');
    text(value);
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

std::size_t aligned(std::size_t at, std::size_t boundary) {
  return (at + boundary - 1) / boundary * boundary;
}

constexpr char no_auto_start = '\2';

std::string method_call(std::uint32_t serial, std::string_view destination, std::string_view path,
                        std::string_view interface, std::string_view member) {
  Message fields;
  fields.field(1, 'o', path);
  fields.field(2, 's', interface);
  fields.field(3, 's', member);
  fields.field(6, 's', destination);
  Message message;
  // Little-endian, a method call, version 1; no body. The flag asks the bus
  // not to start the service when nothing owns its name: Qt does not either,
  // and only asks a launcher that runs.
  for (const char header_byte : {'l', '\1', no_auto_start, '\1'})
    message.byte(header_byte);
  message.uint32(0);
  message.uint32(serial);
  message.uint32(static_cast<std::uint32_t>(fields.bytes().size()));
  // The fields start at 16, a multiple of 8, so they align as on their own.
  std::string bytes = message.bytes() + fields.bytes();
  bytes.resize(aligned(bytes.size(), 8), '\0');
  return bytes;
}

std::uint32_t read_uint32(const std::string& bytes, std::size_t at, bool big_endian) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[at + (big_endian ? i : 3 - i)]);
    value = (value << 8) | byte;
  }
  return value;
}

// The serial that a whole message answers, or 0 for one that answers none.
std::uint32_t reply_serial(const std::string& message) {
  const bool big_endian = message[0] == 'B';
  const std::size_t end = 16 + read_uint32(message, 12, big_endian);
  std::size_t at = 16;
  while (at < end) {
    at = aligned(at, 8);
    if (at + 3 > end) break;
    const char code = message[at];
    const std::size_t signature_size = static_cast<unsigned char>(message[at + 1]);
    const char type = message[at + 2];
    at += 2 + signature_size + 1;
    if (type == 'u' || type == 's' || type == 'o') at = aligned(at, 4);
    if (at + 4 > end) break;
    const std::uint32_t value = read_uint32(message, at, big_endian);
    if (code == 5 && type == 'u') return value;
    if (type == 's' || type == 'o') {
      at += 4 + value + 1;
    } else if (type == 'g') {
      at += 1 + static_cast<unsigned char>(message[at]) + 1;
    } else {
      at += 4;
    }
  }
  return 0;
}

// Reads messages until the answer to the call of the given serial arrives,
// or the deadline passes; a bus that closes the connection has answered, as
// it is no wait for Qt either.
bool reply_arrives(int descriptor, std::uint32_t serial,
                   std::chrono::steady_clock::time_point deadline) {
  std::string received;
  // The answer to the authentication, "OK <guid>\r\n", was read as it came.
  for (;;) {
    while (received.size() >= 16) {
      const bool big_endian = received[0] == 'B';
      const std::size_t header_size = aligned(16 + read_uint32(received, 12, big_endian), 8);
      const std::size_t size = header_size + read_uint32(received, 4, big_endian);
      if (received.size() < size) break;
      if (reply_serial(received.substr(0, header_size)) == serial) return true;
      received.erase(0, size);
    }
    if (!wait_until_readable(descriptor, deadline)) return false;
    char chunk[4096];
    const ssize_t count = recv(descriptor, chunk, sizeof chunk, 0);
    if (count <= 0) return true;
    received.append(chunk, static_cast<std::size_t>(count));
  }
}

std::string hexadecimal(std::string_view text) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  for (const char character : text) {
    hex += digits[static_cast<unsigned char>(character) >> 4];
    hex += digits[static_cast<unsigned char>(character) & 0xf];
  }
  return hex;
}

// Watches X events for the destruction of one window.
class DestructionWatch : public QAbstractNativeEventFilter {
 public:
  explicit DestructionWatch(QWidget& window) : window_(&window) {}

  bool nativeEventFilter(const QByteArray& event_type, void* message, qintptr*) override {
    if (event_type != "xcb_generic_event_t" || window_.isNull()) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event that another client sent.
    if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY) return false;
    const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
    if (window_->internalWinId() != 0 && destroyed->window == window_->internalWinId())
      window_->close();
    return false;
  }

 private:
  QPointer<QWidget> window_;
};

}  // namespace

std::optional<std::string> display_missing() {
  if (!platforms_qt_would_try().empty()) return std::nullopt;
  const std::string chosen(environment("QT_QPA_PLATFORM"));
  if (!chosen.empty())
    return "QT_QPA_PLATFORM или -platform «" + chosen +
           "» не называет платформы Qt (QT_QPA_PLATFORM or -platform \"" + chosen +
           "\" names no Qt platform)";
  return "нет дисплея: не заданы ни DISPLAY, ни WAYLAND_DISPLAY "
         "(no display: neither DISPLAY nor WAYLAND_DISPLAY is set)";
}

DisplayLines display_lines() {
  const std::vector<std::string> platforms = platforms_qt_would_try();
  DisplayLines lines;
  for (const std::string& platform : platforms) {
    if (!lines.unreachable.empty()) lines.unreachable += "; ";
    lines.unreachable += unreachable_line(platform);
  }
  // Qt goes on to the next platform only where a Wayland display refuses
  // the connection at once.
  const auto waited_on =
      std::find_if(platforms.begin(), platforms.end(), [](const std::string& platform) {
        return !is_wayland(platform) || wayland_display_accepts();
      });
  if (waited_on != platforms.end()) lines.not_answering = not_answering_line(*waited_on);
  return lines;
}

SessionBus ask_session_bus(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const int descriptor = start::connect_session_bus(deadline);
  // A bus that refuses, or no bus, is no wait: libdbus and Qt give up on it
  // at once.
  if (descriptor < 0) return SessionBus::answers;
  // The start of the bus's authentication: a nul byte, then a request to be
  // known by the user id, which the bus answers with one line.
  const std::string request =
      std::string(1, '\0') + "AUTH EXTERNAL " + hexadecimal(std::to_string(getuid())) + "\r\n";
  SessionBus answer = SessionBus::silent;
  char reply[256] = {};
  if (send_all(descriptor, request) && wait_until_readable(descriptor, deadline) &&
      recv(descriptor, reply, sizeof reply - 1, 0) > 0) {
    // A bus that turns the program away answers Qt as quickly.
    answer = std::string_view(reply).starts_with("OK ") ? SessionBus::screen_readers_silent
                                                        : SessionBus::answers;
    // Qt asks the screen readers' bus launcher, through the session bus,
    // whether a screen reader listens, and waits 25 seconds for each of two
    // answers. The launcher answers the question of its bus's address as it
    // answers those; where no launcher runs, the bus answers in its place.
    const std::string messages =
        "BEGIN\r\n" +
        method_call(1, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "Hello") +
        method_call(2, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
    if (answer == SessionBus::screen_readers_silent &&
        (!send_all(descriptor, messages) || reply_arrives(descriptor, 2, deadline)))
      answer = SessionBus::answers;
  }
  close(descriptor);
  return answer;
}

void without_session_bus() {
  // An address of no transport libdbus knows: every connection fails at once,
  // and Qt's accessibility goes without the bus.
  setenv("DBUS_SESSION_BUS_ADDRESS", "none:", 1);
}

// Qt words a lost display in English only, in a warning after which it
// ends the process: Qt 6.4's and 6.8's xcb platform writes "The X11
// connection broke (error N). Did the X11 server die?" (or "The X11
// connection broke: WHY (code N)"), and their Wayland platform "The Wayland
// connection broke. Did the Wayland compositor die?". Reading Qt's own words
// is what tells a lost display from anything else Qt says; a Qt that words it
// otherwise ends the run with its own line, which the environment faults
// test finds on either release.
bool tells_display_lost(const QString& message) {
  return message.startsWith(QLatin1String("The X11 connection broke")) ||
         message.startsWith(QLatin1String("The Wayland connection broke"));
}

std::string display_lost_line() {
  if (is_wayland(QGuiApplication::platformName().toStdString())) {
    const std::string display = wayland_display();
    return "связь с Wayland-дисплеем " + display + " прервана (the connection to Wayland display " +
           display + " broke)";
  }
  const std::string display(environment("DISPLAY"));
  return "связь с X-дисплеем " + display + " прервана (the connection to X display " + display +
         " broke)";
}

std::unique_ptr<QAbstractNativeEventFilter> close_when_destroyed_by_others(QWidget& window) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto watch = std::make_unique<DestructionWatch>(window);
  QCoreApplication::instance()->installNativeEventFilter(watch.get());
  return watch;
}

}  // namespace runtime::forms
