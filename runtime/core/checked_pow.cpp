/*
 * Wraps library_pow with a zero-divide test before the call and an overflow test after it.
 */
#include "runtime/core/checked_pow.h"

#include "runtime/core/error.h"
#include "runtime/core/power.h"

namespace runtime {

double general_checked_pow(double base, double exponent) {
  if (base == 0.0 && exponent < 0.0) raise_error(ErrorKind::division_by_zero);
  const double result = library_pow(base, exponent);
  // An infinite operand may give an infinite result without error.
  if (std::isinf(result) && std::isfinite(base) && std::isfinite(exponent))
    raise_error(ErrorKind::overflow);
  return result;
}

}  // namespace runtime
