#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/start/session.h"
#include "runtime/start/waits.h"

class QAbstractNativeEventFilter;
class QWidget;

namespace runtime::start {

// What the program needs to know about the desktop session it starts in, and
// the little it must do there that Qt does not. On X11 and Wayland systems
// this knows the displays and the session bus; elsewhere Qt's own platform
// answers for all of it, and each function does nothing.

// Why no display can even be tried, as one line of text, or nothing when one
// can. It reads the session only and connects to nothing: on X11 and Wayland
// systems it finds that neither DISPLAY nor WAYLAND_DISPLAY is set, nor a
// platform named by QT_QPA_PLATFORM, or that QT_QPA_PLATFORM is set and
// names none, as ":" does.
std::optional<std::string> display_missing(const Session& session);

// The line for a start that Qt gave up on as it connected: it names every
// display that Qt tries, in order. Qt tries the platforms named by
// QT_QPA_PLATFORM, or else Wayland when the session has one and X when
// DISPLAY is set.
std::string display_unreachable_line(const Session& session);

// The line for a start that stalled, naming the party that waits tell of
// (see waits.h): a file, which only a stalled mount or a FIFO keeps waiting,
// the display's socket, the session bus. window_shown says whether the
// window has been shown, after which a start that waits on nobody waits for
// the window to appear.
std::string stalled_line(const Session& session, const std::vector<Wait>& waits, bool window_shown);

// Whether a message of Qt's says that the connection to the display broke,
// after which Qt would end the process with its own English line; the texts
// it knows, and the Qt versions they were checked in, are in display_unix.cpp.
bool tells_display_lost(const QString& message);

// The line that says the connection to the display broke.
std::string display_lost_line(const Session& session);

// Closes window when another client destroys it behind Qt's back, as one
// can on X, where Qt would otherwise go on running without it. The watch
// lasts as long as what is returned; elsewhere nothing is needed, and
// nothing is returned.
std::unique_ptr<QAbstractNativeEventFilter> close_when_destroyed_by_others(QWidget& window);

// Calls taken, once, when a window manager has taken window and keeps it
// out of sight: opened minimised (WM_STATE Iconic), or on a workspace other
// than the one shown (_NET_WM_DESKTOP). Such a window is started: the user
// brings it up from the task bar or the other workspace, and no frame of it
// is painted until then. The watch lasts as long as what is returned;
// elsewhere nothing is returned.
std::unique_ptr<QAbstractNativeEventFilter> notice_taken_out_of_sight(QWidget& window,
                                                                      std::function<void()> taken);

}  // namespace runtime::start
