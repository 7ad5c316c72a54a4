#pragma once

#include <functional>
#include <string>

#include "runtime/core/error.h"

namespace runtime::forms {

// Tells the user about a run-time error that no handler dealt with.
using ErrorReporter = std::function<void(const RuntimeError& error)>;

// Ends the backend's event loop, which then returns exit_code.
using RunEnder = std::function<void(int exit_code)>;

// What a report of a run-time error says, in UTF-8, whichever backend shows
// it: the error's number and its description, "Ошибка выполнения 6:\n\n
// Переполнение" for an overflow.
std::string error_report_text(const RuntimeError& error);

// Runs event handlers the way the program's code expects to be run. It knows
// no toolkit: the backend that delivers the events gives it the report and
// the way to end its event loop.
class EventDelivery {
 public:
  EventDelivery(ErrorReporter reporter, RunEnder end_run);

  // Runs handler as the response to one event.
  //
  // The floating-point fault flags are cleared first: they are sticky, and
  // whatever the toolkit computed since the last event (layout, scaling) may
  // have raised one that the handler's own checks would take for its fault.
  //
  // A run-time error that escapes the handler goes to the reporter and then
  // ends the run, the event loop returning error_exit_code (exit_codes.h). It
  // never crosses the toolkit's event loop, which cannot carry exceptions;
  // anything else thrown ends the process here, at the handler, rather than
  // somewhere inside the toolkit.
  void deliver(const std::function<void()>& handler) const noexcept;

 private:
  ErrorReporter reporter_;
  RunEnder end_run_;
};

}  // namespace runtime::forms
