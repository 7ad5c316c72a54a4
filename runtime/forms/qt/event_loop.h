#pragma once

#include <string>

#include "runtime/forms/event_delivery.h"

namespace runtime::forms::qt {

// What Qt's event loop gives the event delivery (event_delivery.h).

// The default report: a modal message box titled with the program's title,
// UTF-8, giving the error's number and description (error_report_text).
ErrorReporter message_box_reporter(std::string program_title);

// Ends Qt's event loop, QApplication::exec then returning exit_code.
void exit_event_loop(int exit_code);

}  // namespace runtime::forms::qt
