/*
 * Touches no stream; the value-initialized result leaves each closed flag false.
 */
#include "runtime/start/standard_streams.h"

namespace runtime::start {

ClosedStreams make_standard_streams_safe() {
  return {};
}

}  // namespace runtime::start
