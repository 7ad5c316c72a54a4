#include "runtime/start/fatal_messages.h"

#include <QtGlobal>

namespace runtime::start {
namespace {

// Qt's own reading of the count, with Qt's own parse of the number.
bool asks_fatal(const char* name) {
  bool is_number = false;
  const int count = qEnvironmentVariableIntValue(name, &is_number);
  if (is_number && count >= 0) return count != 0;
  return !qEnvironmentVariableIsEmpty(name);
}

}  // namespace

bool qt_messages_may_be_fatal() {
  return asks_fatal("QT_FATAL_WARNINGS") || asks_fatal("QT_FATAL_CRITICALS");
}

}  // namespace runtime::start
