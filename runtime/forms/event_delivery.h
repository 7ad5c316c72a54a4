#pragma once

#include <QString>
#include <functional>

#include "runtime/core/error.h"

namespace runtime::forms {

// Tells the user about a run-time error that no handler dealt with.
using ErrorReporter = std::function<void(const RuntimeError& error)>;

// The default report: a modal message box titled with the program's title,
// giving the error's number and description.
ErrorReporter message_box_reporter(const QString& program_title);

// Runs event handlers the way the program's code expects to be run.
class EventDelivery {
 public:
  explicit EventDelivery(ErrorReporter reporter);

  // Runs handler as the response to one event.
  //
  // The floating-point fault flags are cleared first: they are sticky, and
  // whatever the toolkit computed since the last event (layout, scaling) may
  // have raised one that the handler's own checks would take for its fault.
  //
  // A run-time error that escapes the handler goes to the reporter and then
  // ends the run, the event loop returning error_exit_code (exit_codes.h). It
  // never crosses Qt's event loop, which cannot carry exceptions; anything
  // else thrown ends the process here, at the handler, rather than somewhere
  // inside Qt.
  void deliver(const std::function<void()>& handler) const noexcept;

 private:
  ErrorReporter reporter_;
};

}  // namespace runtime::forms
