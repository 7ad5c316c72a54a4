#include "runtime/core/variant.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "runtime/core/error.h"

namespace runtime {
namespace {

using Kind = Variant::Kind;

constexpr Kind narrowest_kind_for(std::int64_t value) {
  if (value >= std::numeric_limits<std::int16_t>::min() &&
      value <= std::numeric_limits<std::int16_t>::max())
    return Kind::int16;
  if (value >= std::numeric_limits<std::int32_t>::min() &&
      value <= std::numeric_limits<std::int32_t>::max())
    return Kind::int32;
  return Kind::int64;
}

// An exact integer result as a variant at least as wide as `at_least`.
Variant integer_result(std::int64_t value, Kind at_least) {
  switch (std::max(narrowest_kind_for(value), at_least)) {
    case Kind::int16: return Variant::from_int16(static_cast<std::int16_t>(value));
    case Kind::int32: return Variant::from_int32(static_cast<std::int32_t>(value));
    case Kind::int64: return Variant::from_int64(value);
    case Kind::float64: break;
  }
  __builtin_unreachable();
}

std::int64_t integer_value(const Variant& value) {
  return value.visit([](auto number) { return static_cast<std::int64_t>(number); });
}

std::int64_t checked_multiply(std::int64_t left, std::int64_t right) {
  std::int64_t product;
  if (__builtin_mul_overflow(left, right, &product)) raise_error(ErrorKind::overflow);
  return product;
}

// A double result of finite operands must itself be finite.
Variant double_result(double value) {
  if (std::isinf(value)) raise_error(ErrorKind::overflow);
  return Variant::from_double(value);
}

}  // namespace

Variant multiply(const Variant& left, std::int16_t right) {
  if (!left.is_integer()) return double_result(to_double(left) * right);
  return integer_result(checked_multiply(integer_value(left), right), left.kind());
}

Variant power(const Variant& base, std::int16_t exponent) {
  if (base.is_integer() && exponent >= 0) {
    // Square and multiply: at most 15 squarings for a 16-bit exponent.
    std::int64_t result = 1;
    std::int64_t square = integer_value(base);
    for (unsigned remaining = static_cast<unsigned>(exponent); remaining != 0; remaining >>= 1) {
      if (remaining & 1u) result = checked_multiply(result, square);
      if (remaining > 1) square = checked_multiply(square, square);
    }
    return integer_result(result, base.kind());
  }
  const double base_value = to_double(base);
  if (base_value == 0.0 && exponent < 0) raise_error(ErrorKind::division_by_zero);
  if (std::isinf(base_value)) return Variant::from_double(std::pow(base_value, exponent));
  return double_result(std::pow(base_value, exponent));
}

Variant divide(const Variant& dividend, const Variant& divisor) {
  const double divisor_value = to_double(divisor);
  if (divisor_value == 0.0) raise_error(ErrorKind::division_by_zero);
  const double dividend_value = to_double(dividend);
  const double quotient = dividend_value / divisor_value;
  if (std::isinf(quotient) && !std::isinf(dividend_value)) raise_error(ErrorKind::overflow);
  return Variant::from_double(quotient);
}

double to_double(const Variant& value) {
  return value.visit([](auto number) { return static_cast<double>(number); });
}

}  // namespace runtime
