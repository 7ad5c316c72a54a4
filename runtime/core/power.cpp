#include "runtime/core/power.h"

#include <cmath>
#include <cstdint>

namespace runtime {
namespace {

// A number as high + low, |low| at most half a unit of high's last place,
// times 2^scale: 106 bits of significand in a range no double could hold.
// Keeping the scale apart lets a power run past the doubles' range and back,
// as 10^400 * 10^-300 would.
struct Scaled {
  double high;
  double low;
  std::int64_t scale;
};

// high + low exactly, for |high| >= |low| (Dekker's fast two-sum).
Scaled quick_sum(double high, double low, std::int64_t scale) {
  const double sum = high + low;
  return {sum, low - (sum - high), scale};
}

// Splits a double into two halves of 26 bits each, which multiply exactly
// (Veltkamp's split). The inputs here lie within 0.25..1, far from overflow.
void split(double value, double& upper, double& lower) {
  constexpr double splitter = 0x1p27 + 1.0;
  const double scaled = splitter * value;
  upper = scaled - (scaled - value);
  lower = value - upper;
}

// left * right exactly as a product and its rounding error (Dekker).
void exact_product(double left, double right, double& product, double& error) {
  product = left * right;
  double left_upper, left_lower, right_upper, right_lower;
  split(left, left_upper, left_lower);
  split(right, right_upper, right_lower);
  error =
      ((left_upper * right_upper - product) + left_upper * right_lower + left_lower * right_upper) +
      left_lower * right_lower;
}

// Brings high back within 0.5..1, moving its power of two into the scale;
// multiplying by a power of two is exact.
Scaled normalized(Scaled value) {
  int exponent = 0;
  value.high = std::frexp(value.high, &exponent);
  value.low = std::ldexp(value.low, -exponent);
  value.scale += exponent;
  return value;
}

// The product of two normalized values, within about 2^-104 of the exact one.
Scaled times(const Scaled& left, const Scaled& right) {
  double product, error;
  exact_product(left.high, right.high, product, error);
  error += left.high * right.low + left.low * right.high;
  return normalized(quick_sum(product, error, left.scale + right.scale));
}

// 1 / value, within about 2^-104 of the exact reciprocal: one Newton step
// from the double reciprocal, whose remainder 1 - q * value is exact.
Scaled reciprocal(const Scaled& value) {
  const double quotient = 1.0 / value.high;
  double product, error;
  exact_product(quotient, value.high, product, error);
  const double remainder = ((1.0 - product) - error) - quotient * value.low;
  return normalized(quick_sum(quotient, quotient * remainder, -value.scale));
}

// Past these scales a power of a finite non-zero double is an infinity or a
// zero whatever it is multiplied by next, as every factor of one power lies
// on the same side of 1.
constexpr std::int64_t beyond_range = 2200;

// An infinity or a zero of the given sign, made by arithmetic, so that the
// processor raises overflow or underflow as pow would.
double out_of_range(bool overflows, bool negative) {
  volatile double extreme = overflows ? 0x1p1000 : 0x1p-1000;
  const double magnitude = extreme * extreme;
  return negative ? -magnitude : magnitude;
}

}  // namespace

double whole_power(double base, std::int64_t exponent) {
  if (exponent == 0) return 1.0;
  const bool odd = (exponent & 1) != 0;
  const bool negative = std::signbit(base) && odd;
  if (std::isnan(base)) return base + base;
  if (base == 0.0 || std::isinf(base)) {
    // 0^-n divides by zero, which 1 / 0 raises; infinities and zeros are
    // exact, with the base's sign for an odd exponent.
    volatile double zero_or_infinity = base;
    const double value = exponent < 0 ? 1.0 / zero_or_infinity : zero_or_infinity;
    return odd ? value : std::fabs(value);
  }
  if (std::fabs(base) == 1.0) return odd ? base : 1.0;

  // Square and multiply on |base|, from its lowest bit up. The unsigned
  // magnitude of INT64_MIN is 2^63.
  std::uint64_t remaining = exponent < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(exponent)
                                         : static_cast<std::uint64_t>(exponent);
  Scaled square = normalized({std::fabs(base), 0.0, 0});
  Scaled result{0.5, 0.0, 1};
  const bool grows = std::fabs(base) > 1.0;
  for (;;) {
    if ((remaining & 1) != 0) result = times(result, square);
    remaining >>= 1;
    if (remaining == 0) break;
    square = times(square, square);
    if (square.scale > beyond_range || square.scale < -beyond_range)
      return out_of_range(grows == (exponent > 0), negative);
  }
  if (exponent < 0) result = reciprocal(result);
  if (result.scale > beyond_range || result.scale < -beyond_range)
    return out_of_range(result.scale > 0, negative);

  // high is the sum rounded once; a result below the smallest normal double
  // is rounded again as ldexp shifts it, and ldexp gives the infinity of a
  // result beyond the range. The multiplication raises overflow there.
  const double magnitude = std::ldexp(result.high, static_cast<int>(result.scale));
  if (std::isinf(magnitude)) return out_of_range(true, negative);
  return negative ? -magnitude : magnitude;
}

}  // namespace runtime
