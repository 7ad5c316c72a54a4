#include <dbus/dbus.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/start/session_bus.h"

namespace runtime::start {
namespace {

// Whether the address's first entry, which libdbus tries first, is a Unix
// socket, whose name the start's watch can tell.
bool on_unix_socket(std::string_view address) {
  return address.starts_with("unix:");
}

// An address of no transport that libdbus or GDBus knows.
constexpr const char* no_bus_address = "disabled:";

// The runtime directory's bus, where it is a socket of the user's own, as
// libdbus takes it.
std::optional<std::string> runtime_directory_bus(std::string_view directory) {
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

DBusPendingCall* call(DBusConnection* connection, const char* destination, const char* path,
                      const char* interface, const char* member) {
  DBusMessage* message = dbus_message_new_method_call(destination, path, interface, member);
  if (message == nullptr) return nullptr;
  // Qt does not start a service that nothing owns either, and only asks a
  // launcher that runs.
  dbus_message_set_auto_start(message, false);
  DBusPendingCall* pending = nullptr;
  if (!dbus_connection_send_with_reply(connection, message, &pending, DBUS_TIMEOUT_INFINITE))
    pending = nullptr;
  dbus_message_unref(message);
  return pending;
}

bool completed(DBusPendingCall* pending) {
  return pending == nullptr || dbus_pending_call_get_completed(pending);
}

}  // namespace

SessionBus ask_session_bus(const std::string& address, std::chrono::milliseconds limit) {
  using namespace std::chrono_literals;
  // The address settle_session_bus_address leaves where there is no bus.
  if (address.empty() || address == no_bus_address) return SessionBus::answers;
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
  if (connection == nullptr) {
    dbus_error_free(&error);
    return SessionBus::answers;
  }
  dbus_connection_set_exit_on_disconnect(connection, false);
  // Qt says hello to the bus, and then asks the screen readers' bus
  // launcher, through the session bus, whether a screen reader listens,
  // waiting 25 seconds for each of two answers. The launcher answers the
  // question of its bus's address as it answers those; where no launcher
  // runs, the bus answers in its place. A bus that closes the connection, as
  // one that turns the program away does, has answered both.
  DBusPendingCall* hello =
      call(connection, DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
  DBusPendingCall* reader_bus =
      call(connection, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
  constexpr std::chrono::milliseconds step = 100ms;
  constexpr std::chrono::milliseconds longest_step = 250ms;
  std::chrono::milliseconds waited{0};
  auto last = std::chrono::steady_clock::now();
  while (waited < limit && !completed(reader_bus) &&
         dbus_connection_read_write_dispatch(connection, static_cast<int>(step.count()))) {
    const auto now = std::chrono::steady_clock::now();
    waited +=
        std::min(longest_step, std::chrono::duration_cast<std::chrono::milliseconds>(now - last));
    last = now;
  }
  const bool connected = dbus_connection_get_is_connected(connection);
  SessionBus answer = SessionBus::answers;
  if (connected && !completed(hello)) {
    answer = SessionBus::silent;
  } else if (connected && !completed(reader_bus)) {
    answer = SessionBus::screen_readers_silent;
  }
  for (DBusPendingCall* pending : {hello, reader_bus}) {
    if (pending == nullptr) continue;
    dbus_pending_call_cancel(pending);
    dbus_pending_call_unref(pending);
  }
  dbus_connection_close(connection);
  dbus_connection_unref(connection);
  return answer;
}

std::string settled_session_bus_address(std::string_view address,
                                        std::string_view runtime_directory) {
  if (!address.empty() && address != "autolaunch:") return std::string(address);
  const std::optional<std::string> path = runtime_directory_bus(runtime_directory);
  return path ? "unix:path=" + escaped_value(*path) : no_bus_address;
}

void settle_session_bus_address(const std::string& settled) {
  setenv("DBUS_SESSION_BUS_ADDRESS", settled.c_str(), 1);
}

void without_session_bus() {
  // An address of no transport libdbus knows: every connection fails at once,
  // and Qt's accessibility goes without the bus.
  setenv("DBUS_SESSION_BUS_ADDRESS", no_bus_address, 1);
}

std::string session_bus_socket_name(const std::string& address) {
  if (!on_unix_socket(address)) return {};
  DBusAddressEntry** entries = nullptr;
  int count = 0;
  if (!dbus_parse_address(address.c_str(), &entries, &count, nullptr)) return {};
  std::string name;
  if (count > 0) {
    if (const char* path = dbus_address_entry_get_value(entries[0], "path")) {
      name = path;
    } else if (const char* abstract = dbus_address_entry_get_value(entries[0], "abstract")) {
      name = std::string("@") + abstract;
    }
  }
  dbus_address_entries_free(entries);
  return name;
}

}  // namespace runtime::start
