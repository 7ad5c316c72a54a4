#include "runtime/start/standard_streams.h"

namespace runtime::start {

void make_standard_streams_safe() {
}

}  // namespace runtime::start
