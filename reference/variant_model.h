#pragma once

// What each operation of runtime::Variant ought to give, worked out another
// way, for the variant fuzzer: integers are multiplied out exactly in 128
// bits, and doubles are worked in the 113-bit quad format and rounded to
// double once, so the reference shares neither std::pow, nor the processor's
// double rounding, nor an overflow test with the code under test. It needs
// the compiler's __int128 and __float128, as GCC and Clang give them on x86-64.
//
// The checks made against it are of two sorts. These guard the variant's own
// code, and a failure is a fault of ours:
//   - the kind of every result: an integer result exact and in the narrowest
//     kind at least as wide as the operand's, from_integer's choice of kind, a
//     quotient and every power with a double or a negative exponent a double;
//   - integer products and powers, exact, and overflow once they leave int64
//     rather than a rounded double;
//   - which error is raised when: division by zero for a zero divisor (0,
//     -0.0, 0/0) and for 0 to a negative power; overflow for an infinite
//     result of finite operands, and none where an operand is infinite;
//   - an integer operand turned into a double only where the operation calls
//     for one, in a quotient or a negative power, and to_double of each kind.
// These only check the platform, and a failure means that the compiler, the
// processor or the C library rounds otherwise than IEEE 754 says, or that a
// build flag such as -ffast-math or x87 excess precision has changed it:
//   - the rounded value of a double product or quotient, which the variant
//     leaves to one multiplication or division by the processor;
//   - the double nearest an int64 beyond 2^53, the compiler's conversion;
//   - a power of a finite double, std::pow's, known to within one double, and
//     the powers of NaN, zero and infinity, which std::pow answers as IEEE 754
//     says (anything to the power 0 is 1, even a quiet NaN).

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "runtime/core/error.h"
#include "runtime/core/variant.h"

namespace reference {

using runtime::ErrorKind;
using Kind = runtime::Variant::Kind;

// __extension__ keeps -Wpedantic quiet about GCC's wide types, and it takes
// a typedef, not an alias.
__extension__ typedef __int128 int128;  // NOLINT(modernize-use-using)
__extension__ typedef __float128 quad;  // NOLINT(modernize-use-using)

inline constexpr int128 int64_min = std::numeric_limits<std::int64_t>::min();
inline constexpr int128 int64_max = std::numeric_limits<std::int64_t>::max();

// What a variant ought to hold. Integers are kept in 128 bits so that a
// product or power that leaves int64 is still known exactly.
struct Model {
  Kind kind;
  int128 integer;
  double real;
};

inline Model integer_model(Kind kind, int128 value) {
  return {kind, value, 0.0};
}
inline Model double_model(double value) {
  return {Kind::float64, 0, value};
}

// Either the value an operation must give, or the error it must raise. A
// power of a finite double is only known to within one double, because
// std::pow is not correctly rounded: approximate then allows the result next
// to value, and counts an overflow as a result of infinity, so a power whose
// reference is the largest double may overflow and one whose reference
// overflows may give the largest double.
struct Outcome {
  std::optional<Model> value;
  std::optional<ErrorKind> error;
  bool approximate = false;
};
inline Outcome gives(Model value) {
  return {value, std::nullopt};
}
inline Outcome raises(ErrorKind kind) {
  return {std::nullopt, kind};
}

// The narrowest integer kind that holds value and is at least as wide as
// at_least; nothing when value is beyond int64.
inline std::optional<Kind> integer_kind(int128 value, Kind at_least) {
  Kind kind;
  if (value >= INT16_MIN && value <= INT16_MAX)
    kind = Kind::int16;
  else if (value >= INT32_MIN && value <= INT32_MAX)
    kind = Kind::int32;
  else if (value >= int64_min && value <= int64_max)
    kind = Kind::int64;
  else
    return std::nullopt;
  return kind < at_least ? at_least : kind;
}

inline Outcome exact_integer(int128 value, Kind at_least) {
  const auto kind = integer_kind(value, at_least);
  if (!kind) return raises(ErrorKind::overflow);
  return gives(integer_model(*kind, value));
}

// The double nearest an int64, ties to the even neighbour, found by shifting
// the bits by hand instead of by the compiler's conversion.
inline double nearest_double(std::int64_t value) {
  const bool negative = value < 0;
  std::uint64_t magnitude = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                     : static_cast<std::uint64_t>(value);
  int scale = 0;
  if (magnitude >> 53 != 0) {
    scale = 11 - std::countl_zero(magnitude);
    const std::uint64_t dropped = magnitude & ((std::uint64_t{1} << scale) - 1);
    const std::uint64_t half = std::uint64_t{1} << (scale - 1);
    magnitude >>= scale;
    if (dropped > half || (dropped == half && (magnitude & 1) != 0)) ++magnitude;
  }
  const double result = std::ldexp(static_cast<double>(magnitude), scale);
  return negative ? -result : result;
}

inline double model_double(const Model& model) {
  return model.kind == Kind::float64 ? model.real
                                     : nearest_double(static_cast<std::int64_t>(model.integer));
}

// A quad value scaled by a separate power of two, so that powers of doubles
// can be carried far beyond the quad exponent range without losing bits.
struct ScaledQuad {
  quad mantissa;
  std::int64_t exponent;
};

inline constexpr quad two_to_64 = 18446744073709551616.0;

inline ScaledQuad normalized(ScaledQuad value) {
  // Multiplying by a power of two is exact, so this only moves bits between
  // the two fields. The mantissa stays within 2^-64..2^64.
  while (value.mantissa >= two_to_64 || value.mantissa <= -two_to_64) {
    value.mantissa /= two_to_64;
    value.exponent += 64;
  }
  while (value.mantissa != 0 && value.mantissa < 1 / two_to_64 && value.mantissa > -1 / two_to_64) {
    value.mantissa *= two_to_64;
    value.exponent -= 64;
  }
  return value;
}

inline ScaledQuad times(ScaledQuad left, ScaledQuad right) {
  return normalized({left.mantissa * right.mantissa, left.exponent + right.exponent});
}

// Rounds a scaled quad to double once, where the double's range puts it.
inline double to_double(ScaledQuad value) {
  if (value.exponent > 1100) return value.mantissa > 0 ? HUGE_VAL : -HUGE_VAL;
  if (value.exponent < -1300) return value.mantissa > 0 ? 0.0 : -0.0;
  quad scaled = value.mantissa;
  std::int64_t exponent = value.exponent;
  for (; exponent >= 16; exponent -= 16)
    scaled *= 65536;
  for (; exponent <= -16; exponent += 16)
    scaled /= 65536;
  for (; exponent > 0; --exponent)
    scaled *= 2;
  for (; exponent < 0; ++exponent)
    scaled /= 2;
  return static_cast<double>(scaled);
}

// base^exponent for a finite non-zero base. Each quad step is within 2^-113
// relative, and fifteen squarings at most double that error fifteen times, so
// the result lies within 2^-97 of the exact power: rounding it to double gives
// the correctly rounded power or, right beside a tie, its neighbour.
inline double reference_power(double base, std::int16_t exponent) {
  const bool negative = base < 0 && (exponent & 1) != 0;
  ScaledQuad square = normalized({static_cast<quad>(std::fabs(base)), 0});
  ScaledQuad result{1, 0};
  for (int remaining = exponent < 0 ? -exponent : exponent; remaining != 0; remaining >>= 1) {
    if ((remaining & 1) != 0) result = times(result, square);
    square = times(square, square);
  }
  if (exponent < 0) {
    result.mantissa = 1 / result.mantissa;
    result.exponent = -result.exponent;
  }
  const double magnitude = to_double(result);
  return negative ? -magnitude : magnitude;
}

inline Outcome expected_product(const Model& left, std::int16_t right) {
  if (left.kind != Kind::float64) return exact_integer(left.integer * right, left.kind);
  // A 53-bit significand times a 16-bit integer needs at most 69 bits, so
  // the quad product is exact and the cast is the only rounding.
  const double product = static_cast<double>(static_cast<quad>(left.real) * right);
  if (std::isinf(product) && !std::isinf(left.real)) return raises(ErrorKind::overflow);
  return gives(double_model(product));
}

inline std::optional<int128> exact_power(int128 base, int exponent) {
  if (base == 0) return exponent == 0 ? 1 : 0;
  if (base == 1) return 1;
  if (base == -1) return exponent % 2 == 0 ? 1 : -1;
  // From |base| >= 2 the power leaves int64 within 64 factors, so this
  // plain loop stays short and every partial product fits 128 bits.
  int128 result = 1;
  for (int i = 0; i < exponent; ++i) {
    result *= base;
    if (result < int64_min || result > int64_max) return std::nullopt;
  }
  return result;
}

inline bool is_signalling(double nan) {
  return (std::bit_cast<std::uint64_t>(nan) & (std::uint64_t{1} << 51)) == 0;
}

inline Outcome expected_power(const Model& base, std::int16_t exponent) {
  if (base.kind != Kind::float64 && exponent >= 0) {
    const auto power = exact_power(base.integer, exponent);
    if (!power) return raises(ErrorKind::overflow);
    return exact_integer(*power, base.kind);
  }
  const double x = model_double(base);
  // Any number to the power 0 is 1, even a quiet NaN; a signalling NaN is the
  // one operand IEEE 754 still answers with NaN.
  if (std::isnan(x)) return gives(double_model(exponent == 0 && !is_signalling(x) ? 1.0 : x));
  if (exponent == 0) return gives(double_model(1.0));
  const bool odd = (exponent & 1) != 0;
  if (x == 0) {
    if (exponent < 0) return raises(ErrorKind::division_by_zero);
    return gives(double_model(odd ? x : 0.0));
  }
  if (std::isinf(x)) {
    const double magnitude = exponent > 0 ? HUGE_VAL : 0.0;
    return gives(double_model(odd && x < 0 ? -magnitude : magnitude));
  }
  const double power = reference_power(x, exponent);
  if (std::isinf(power)) return {double_model(power), ErrorKind::overflow, true};
  return {double_model(power), std::nullopt, true};
}

inline Outcome expected_quotient(const Model& dividend, const Model& divisor) {
  const double bottom = model_double(divisor);
  if (bottom == 0) return raises(ErrorKind::division_by_zero);
  const double top = model_double(dividend);
  // The quad quotient is correctly rounded to 113 bits, more than twice the
  // double's 53 plus two, so rounding it again to double cannot land on the
  // wrong side of a tie. The 64-bit long double would not be wide enough.
  const double quotient = static_cast<double>(static_cast<quad>(top) / static_cast<quad>(bottom));
  if (std::isinf(quotient) && !std::isinf(top)) return raises(ErrorKind::overflow);
  return gives(double_model(quotient));
}

}  // namespace reference
