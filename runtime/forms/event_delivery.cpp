/*
 * Runs an event handler and turns a run-time error that escapes it into a report, then the end of
 * the run.
 */
#include "runtime/forms/event_delivery.h"

#include <utility>

#include "runtime/core/fp_flags.h"
#include "runtime/forms/exit_codes.h"

namespace runtime::forms {

std::string error_report_text(const RuntimeError& error) {
  return "Ошибка выполнения " + std::to_string(error.number()) + ":\n\n" +
         std::string(error.description());
}

EventDelivery::EventDelivery(ErrorReporter reporter, RunEnder end_run)
    : reporter_(std::move(reporter)), end_run_(std::move(end_run)) {
}

void EventDelivery::deliver(const std::function<void()>& handler) const noexcept {
  clear_floating_point_flags();
  try {
    handler();
  } catch (const RuntimeError& error) {
    // An exception thrown by either callback, or an empty one, ends the process, since deliver is
    // noexcept.
    reporter_(error);
    end_run_(error_exit_code);
  }
}

}  // namespace runtime::forms
