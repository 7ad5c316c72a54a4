/*
 * Raises the floating-point error without clearing the sticky flags; clearing is a separate call.
 */
#include "runtime/core/fp_flags.h"

#include "runtime/core/error.h"

namespace runtime {

void raise_floating_point_fault() {
  raise_error(ErrorKind::floating_point);
}

void clear_floating_point_flags() {
  std::feclearexcept(floating_point_fault_flags);
}

}  // namespace runtime
