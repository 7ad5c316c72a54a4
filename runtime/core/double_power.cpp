#include "runtime/core/double_power.h"

#include <cmath>
#include <cstdint>

#include "runtime/core/error.h"

namespace runtime {

double power(double base, double exponent) {
  if ((base == -1.0 || base == 1.0) && std::fabs(exponent) < 0x1p53) {
    // Below 2^53 a double's whole part fits an int64 exactly; every double
    // from 2^53 up is an even whole number and takes the general path.
    const auto whole = static_cast<std::int64_t>(exponent);
    if (static_cast<double>(whole) == exponent) return (whole & 1) != 0 ? base : 1.0;
  }
  if (base == 0.0 && exponent < 0.0) raise_error(ErrorKind::division_by_zero);
  const double result = std::pow(base, exponent);
  if (std::isinf(result) && std::isfinite(base) && std::isfinite(exponent))
    raise_error(ErrorKind::overflow);
  return result;
}

}  // namespace runtime
