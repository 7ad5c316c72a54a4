#include <cmath>
#include <cstdint>

#include "runtime/core/power.h"

namespace runtime {

double library_pow(double base, double exponent) {
  // From 2^63 up every double is an even whole number; below it, a whole
  // exponent fits an int64 exactly.
  if (std::isfinite(exponent) && std::trunc(exponent) == exponent) {
    if (std::fabs(exponent) < 0x1p63) return whole_power(base, static_cast<std::int64_t>(exponent));
    // The double nearest 1 is 2^-53 from it, and 2^63 of its factors already
    // leave the doubles' range, as does any larger even power of anything
    // but 1 and -1.
    if (std::fabs(base) == 1.0 || std::isnan(base)) return whole_power(base, 2);
    return whole_power(base, exponent > 0 ? INT64_MAX - 1 : INT64_MIN);
  }
  if (base < 0 && std::isfinite(base) && std::isfinite(exponent)) {
    // No real number is a negative number to a fractional power: NaN, with
    // the invalid-operation flag that pow owes and MinGW's omits.
    volatile double zero = 0.0;
    return zero / zero;
  }
  return std::pow(base, exponent);
}

}  // namespace runtime
