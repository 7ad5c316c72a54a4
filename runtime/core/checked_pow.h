#pragma once

#include <cmath>
#include <cstdint>

namespace runtime {

// The out-of-line rest of checked_pow: library_pow (power.h) with its errors
// raised.
double general_checked_pow(double base, double exponent);

// base raised to exponent, as library_pow (power.h) computes it, with its
// errors raised: the double power of two doubles, rounded as glibc's pow
// rounds. Unlike the
// variant arithmetic's widening_power (variant.h), it never works in integers.
// -1 and 1 raised to a whole number are answered exactly by parity, inline,
// without the general algorithm: (-1)^7 is exactly -1.0. 0 to a negative power
// raises division by zero, and an infinite result of finite operands raises
// overflow. A negative base with a fractional exponent gives NaN and sets the
// invalid-operation flag, for the caller's flag test to find.
inline double checked_pow(double base, double exponent) {
  if ((base == -1.0 || base == 1.0) && std::fabs(exponent) < 0x1p53) {
    // Below 2^53 a double's whole part fits an int64 exactly; every double
    // from 2^53 up is an even whole number and takes the general path.
    const auto whole = static_cast<std::int64_t>(exponent);
    if (static_cast<double>(whole) == exponent) return (whole & 1) != 0 ? base : 1.0;
  }
  return general_checked_pow(base, exponent);
}

}  // namespace runtime
