#include <QAbstractNativeEventFilter>

#include "runtime/start/display.h"
#include "runtime/start/program_line.h"

// Where Qt's platform is neither X11 nor Wayland, it finds its display by
// itself; the run's watch still bounds the wait and words a failure, in
// lines that name no display.
namespace runtime::forms {

std::optional<std::string> display_missing() {
  return std::nullopt;
}

std::string display_unreachable_line() {
  return "не удаётся подключиться к дисплею (cannot connect to the display)";
}

std::string stalled_line(const std::vector<Wait>&, bool window_shown) {
  if (window_shown) return window_not_shown_line();
  return "дисплей не отвечает (the display does not answer)";
}

bool tells_display_lost(const QString&) {
  return false;
}

std::string display_lost_line() {
  return "связь с дисплеем прервана (the connection to the display broke)";
}

std::unique_ptr<QAbstractNativeEventFilter> close_when_destroyed_by_others(QWidget&) {
  return nullptr;
}

std::unique_ptr<QAbstractNativeEventFilter> notice_taken_out_of_sight(QWidget&,
                                                                      std::function<void()>) {
  return nullptr;
}

}  // namespace runtime::forms
