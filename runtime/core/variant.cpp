/*
 * Keeps variant arithmetic's raisers out of line, with the power path for double bases or negative
 * exponents.
 */
#include "runtime/core/variant.h"

#include "runtime/core/error.h"
#include "runtime/core/power.h"

namespace runtime::variant_detail {

void raise_overflow() {
  raise_error(ErrorKind::overflow);
}

void raise_division_by_zero() {
  raise_error(ErrorKind::division_by_zero);
}

Variant power_of_double(double base, std::int16_t exponent) {
  if (base == 0.0 && exponent < 0) raise_division_by_zero();
  // finite_double would raise overflow for the infinity an infinite base can give.
  if (std::isinf(base)) return Variant::from_double(library_pow(base, exponent));
  return finite_double(library_pow(base, exponent));
}

}  // namespace runtime::variant_detail
