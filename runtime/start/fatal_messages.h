#pragma once

namespace runtime::start {

// Whether the user asked Qt to end the process on a warning or a critical
// message, with QT_FATAL_WARNINGS or QT_FATAL_CRITICALS. Qt 6.4 and 6.8 read
// each as a count, the message of that number being fatal (checked_var_value
// and isFatal in qlogging.cpp): a number from 1 up, or any other text but an
// empty one, which counts as 1; 0 and a negative number ask nothing. A start
// that holds Qt's messages back to keep a refusal one line must then pass
// them on as they come, as the abort follows the handler at once and a held
// message would be lost.
bool qt_messages_may_be_fatal();

}  // namespace runtime::start
