#include <dbus/dbus.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "runtime/start/session_bus.h"

namespace runtime::forms {
namespace {

std::string_view session_bus_address() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return address == nullptr ? std::string_view() : std::string_view(address);
}

// Whether the address's first entry, which libdbus tries first, is a Unix
// socket: the only transport the probe asks.
bool on_unix_socket(std::string_view address) {
  return address.starts_with("unix:");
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

SessionBus ask_session_bus(std::chrono::milliseconds limit) {
  using namespace std::chrono_literals;
  const std::string address(session_bus_address());
  if (!on_unix_socket(address)) return SessionBus::answers;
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

void without_session_bus() {
  // An address of no transport libdbus knows: every connection fails at once,
  // and Qt's accessibility goes without the bus.
  setenv("DBUS_SESSION_BUS_ADDRESS", "none:", 1);
}

std::string session_bus_socket_name() {
  const std::string address(session_bus_address());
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

}  // namespace runtime::forms
