#pragma once

#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

class QAbstractNativeEventFilter;
class QWidget;

namespace runtime::forms {

// What the program needs to know about the desktop session it starts in, and
// the little it must do there that Qt does not. On X11 and Wayland systems
// this knows the displays and the session bus; elsewhere Qt's own platform
// answers for all of it, and each function does nothing.

// Why no display can even be tried, as one line of text, or nothing when one
// can. It reads the session's variables only and connects to nothing: on X11
// and Wayland systems it finds that neither DISPLAY nor WAYLAND_DISPLAY is
// set, nor a platform named by QT_QPA_PLATFORM, or that QT_QPA_PLATFORM is
// set and names none, as ":" does.
std::optional<std::string> display_missing();

// What to say when Qt, connecting to the session's display, waits for ever
// or gives up.
struct DisplayLines {
  // The display that Qt is connecting to does not answer.
  std::string not_answering;
  // No platform Qt tried could reach its display.
  std::string unreachable;
};

// The lines for the display Qt will connect to. Qt tries the platforms named
// by QT_QPA_PLATFORM, or else Wayland when the session has one and X when
// DISPLAY is set, in that order; the one it waits on is the first whose
// display accepts connections.
DisplayLines display_lines();

// What the session bus answers within limit. It serves screen readers only,
// so a bus that does not answer must not keep the window from opening: then
// without_session_bus() keeps Qt from waiting on it. Nor must the launcher of
// the screen readers' own bus, which Qt asks through the session bus whether
// a screen reader listens. A session without a bus answers.
enum class SessionBus { answers, silent, screen_readers_silent };
SessionBus ask_session_bus(std::chrono::milliseconds limit);
void without_session_bus();

// Whether a message of Qt's says that the connection to the display broke,
// after which Qt would end the process with its own English line; the texts
// it knows, and the Qt versions they were checked in, are in display_unix.cpp.
bool tells_display_lost(const QString& message);

// The line that says the connection to the display broke.
std::string display_lost_line();

// Closes window when another client destroys it behind Qt's back, as one
// can on X, where Qt would otherwise go on running without it. The watch
// lasts as long as what is returned; elsewhere nothing is needed, and
// nothing is returned.
std::unique_ptr<QAbstractNativeEventFilter> close_when_destroyed_by_others(QWidget& window);

}  // namespace runtime::forms
