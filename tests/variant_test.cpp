/*
 * Pins down Variant arithmetic and conversions, and checked_pow, mostly at the values where a
 * number kind runs out. The multiplication, power and division tests walk tables of named cases:
 * each row's operation is wrapped in a lambda and passed to expect_outcome, which catches a
 * run-time error and compares what happened with the row's Expected. The floating-point flags
 * outlive a test, so the division test and the last checked_pow test clear them at their end.
 */
#include "runtime/core/variant.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>

#include "runtime/core/checked_pow.h"
#include "runtime/core/error.h"
#include "runtime/core/fp_flags.h"
#include "tests/test_support.h"

namespace runtime {

// Failures name the kind and the value: "int32 40320".
void PrintTo(const Variant& value, std::ostream* out) {
  // Indexed by the kind's numeric value, so the names must stay in the order of the enumerators of
  // Variant::Kind, int16 being 0.
  static constexpr const char* kind_names[] = {"int16", "int32", "int64", "double"};
  value.visit(
      [&](auto number) { *out << kind_names[static_cast<int>(value.kind())] << ' ' << +number; });
}

}  // namespace runtime

namespace {

using runtime::ErrorKind;
using runtime::Variant;

constexpr std::int64_t int64_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64_min = std::numeric_limits<std::int64_t>::min();
constexpr double double_max = std::numeric_limits<double>::max();
// This is 2^-1074, so its reciprocal, 2^1074, lies past double_max, which is just under 2^1024.
constexpr double smallest_subnormal = std::numeric_limits<double>::denorm_min();

// The kind of error an operation raised, or nothing when it returned.
std::optional<ErrorKind> kind_raised_by(const std::function<void()>& operation) {
  const std::optional<runtime::RuntimeError> error = test_support::error_of(operation);
  if (!error.has_value()) return std::nullopt;
  return error->kind();
}

// These short makers let a table state the kind as well as the number: i16(5) and i32(5) hold the
// same value in different kinds.
Variant i16(std::int16_t value) {
  return Variant::from_int16(value);
}
Variant i32(std::int32_t value) {
  return Variant::from_int32(value);
}
Variant i64(std::int64_t value) {
  return Variant::from_int64(value);
}
Variant dbl(double value) {
  return Variant::from_double(value);
}

// Exactly one of the two is set: gives() fills the result and raises() the error.
struct Expected {
  std::optional<Variant> result;
  std::optional<ErrorKind> error;
};
Expected gives(Variant result) {
  return {result, std::nullopt};
}
Expected raises(ErrorKind kind) {
  return {std::nullopt, kind};
}

// When the operation raises, the assignment inside the lambda never happens and result stays
// empty, which is what raises() expects. Both comparisons therefore hold for either outcome. Only
// a RuntimeError is caught; another exception leaves the helper and fails the test.
void expect_outcome(const Expected& expected, auto&& operation, const char* what) {
  std::optional<Variant> result;
  const std::optional<ErrorKind> error = kind_raised_by([&] { result = operation(); });
  EXPECT_EQ(error, expected.error) << what;
  EXPECT_EQ(result, expected.result) << what;
}

// The left operand's kind is the narrowest the product may have. 16384 * 2 = 32768 is one more
// than int16 holds, so int32 is expected, while -16384 * 2 = -32768 still fits. Past int64 there
// is no wider integer: int64_max / 2 + 1 is 2^62, and doubling it must raise overflow rather than
// turn into a double.
TEST(VariantMultiply, WidensAtEachKindsLimitAndRaisesPastInt64) {
  const struct {
    const char* what;
    Variant left;
    std::int16_t right;
    Expected expected;
  } cases[] = {
      {"int16 at its top", i16(32767), 1, gives(i16(32767))},
      {"int16 one past", i16(16384), 2, gives(i32(32768))},
      {"int16 at its bottom", i16(-16384), 2, gives(i16(-32768))},
      {"int16 one below", i16(-32768), -1, gives(i32(32768))},
      {"int32 at its top", i32(2147483647), 1, gives(i32(2147483647))},
      {"int32 one past", i32(1073741824), 2, gives(i64(2147483648))},
      {"a narrow product keeps the wider kind", i32(5), 1, gives(i32(5))},
      {"int64 at its top", i64(int64_max), 1, gives(i64(int64_max))},
      {"int64 one past", i64(int64_max / 2 + 1), 2, raises(ErrorKind::overflow)},
      {"int64 negated bottom", i64(int64_min), -1, raises(ErrorKind::overflow)},
      {"double at its top", dbl(double_max), 1, gives(dbl(double_max))},
      {"double past its top", dbl(double_max), 2, raises(ErrorKind::overflow)},
      {"double stays double", dbl(1.5), 2, gives(dbl(3.0))},
      {"an infinity stays infinite", dbl(-HUGE_VAL), 2, gives(dbl(-HUGE_VAL))},
  };
  for (const auto& c : cases) {
    // The call is deferred so that an error it raises surfaces inside expect_outcome, which
    // catches it.
    const auto multiply = [&] { return runtime::multiply(c.left, c.right); };
    expect_outcome(c.expected, multiply, c.what);
  }
}

// The square cases sit on either side of each limit: 181 squared is 32761 and fits int16, 182
// squared is 33124 and needs int32; 46340 and 46341 do the same for int32, 3037000499 and
// 3037000500 for int64. A negative exponent gives a double even from integers, as 2 to the -1
// gives 0.5.
TEST(VariantWideningPower, SquaresExactlyAndWidensAtEachKindsLimit) {
  const struct {
    const char* what;
    Variant base;
    std::int16_t exponent;
    Expected expected;
  } cases[] = {
      {"int16 square at its top", i16(181), 2, gives(i16(32761))},
      {"int16 square past", i16(182), 2, gives(i32(33124))},
      {"the largest square the series needs", i16(720), 2, gives(i32(518400))},
      {"int32 square at its top", i32(46340), 2, gives(i32(2147395600))},
      {"int32 square past", i32(46341), 2, gives(i64(2147488281))},
      {"int64 square at its top", i64(3037000499), 2, gives(i64(9223372030926249001))},
      {"int64 square past", i64(3037000500), 2, raises(ErrorKind::overflow)},
      {"a higher power", i16(-3), 5, gives(i16(-243))},
      {"power 0", i16(0), 0, gives(i16(1))},
      {"power 1 keeps the value", i16(-7), 1, gives(i16(-7))},
      {"negative power", i16(2), -1, gives(dbl(0.5))},
      {"zero to a negative power", i16(0), -1, raises(ErrorKind::division_by_zero)},
      {"double square at its top", dbl(1e154), 2, gives(dbl(1e154 * 1e154))},
      {"double square past", dbl(1e155), 2, raises(ErrorKind::overflow)},
  };
  for (const auto& c : cases) {
    const auto power = [&] { return runtime::widening_power(c.base, c.exponent); };
    expect_outcome(c.expected, power, c.what);
  }
}

// Integer operands still give a double, 1 / 4 being 0.25. Zero over zero must raise division by
// zero instead of returning NaN, and so must a divisor of -0.0, which compares equal to zero.
TEST(VariantDivide, RoundsAsDoublesDivideAndRaisesOnZeroAndOverflow) {
  const volatile double one = 1.0;  // keeps the expected quotient a run-time division
  const struct {
    const char* what;
    Variant dividend;
    Variant divisor;
    Expected expected;
  } cases[] = {
      {"the series' last term", dbl(1.0), i32(518400), gives(dbl(one / 518400.0))},
      {"a third", dbl(-1.0), i16(3), gives(dbl(-one / 3.0))},
      {"integer dividend", i16(1), i16(4), gives(dbl(0.25))},
      {"zero divisor", dbl(1.0), i16(0), raises(ErrorKind::division_by_zero)},
      {"zero over zero", dbl(0.0), dbl(0.0), raises(ErrorKind::division_by_zero)},
      {"negative zero divisor", dbl(1.0), dbl(-0.0), raises(ErrorKind::division_by_zero)},
      {"large quotient still finite", dbl(1.0), dbl(1e-308), gives(dbl(one / 1e-308))},
      {"quotient past the top", dbl(1.0), dbl(smallest_subnormal), raises(ErrorKind::overflow)},
  };
  for (const auto& c : cases) {
    const auto divide = [&] { return runtime::divide(c.dividend, c.divisor); };
    expect_outcome(c.expected, divide, c.what);
  }
  // The flags are sticky: without this, those set by the inexact quotients above would still stand
  // when the next test starts.
  runtime::clear_floating_point_flags();
}

// The second argument is a lower bound on the kind. 2147483648 is 2^31, one past int32, so it goes
// from int16 straight to int64; asking for float64 yields the widest integer kind.
TEST(VariantFromInteger, TakesTheNarrowestIntegerKindNoNarrowerThanAsked) {
  using Kind = Variant::Kind;
  EXPECT_EQ(Variant::from_integer(32767, Kind::int16), i16(32767));
  EXPECT_EQ(Variant::from_integer(32768, Kind::int16), i32(32768));
  EXPECT_EQ(Variant::from_integer(1, Kind::int32), i32(1));
  EXPECT_EQ(Variant::from_integer(2147483648, Kind::int16), i64(2147483648));
  EXPECT_EQ(Variant::from_integer(1, Kind::float64), i64(1)) << "an integer, never a double";
}

// 9007199254740993 is 2^53 + 1, halfway between two neighbouring doubles; the tie goes to the even
// one, 2^53.
TEST(VariantToDouble, IsExactUpTo2To53AndRoundsBeyond) {
  EXPECT_EQ(runtime::to_double(i16(-32768)), -32768.0);
  EXPECT_EQ(runtime::to_double(i32(2147483647)), 2147483647.0);
  EXPECT_EQ(runtime::to_double(i64(9007199254740992)), 9007199254740992.0);
  EXPECT_EQ(runtime::to_double(i64(9007199254740993)), 9007199254740992.0);
  EXPECT_EQ(runtime::to_double(dbl(-0.75)), -0.75);
}

// The sign depends on whether the exponent is odd. 1e300 counts as even because doubles that large
// are all multiples of two.
TEST(CheckedPow, MinusOneToAWholePowerIsExactlyPlusOrMinusOne) {
  const struct {
    double exponent;
    double result;
  } cases[] = {{0, 1.0}, {1, -1.0}, {2, 1.0}, {7, -1.0}, {-3, -1.0}, {32767, -1.0}, {1e300, 1.0}};
  for (const auto& c : cases)
    EXPECT_EQ(runtime::checked_pow(-1.0, c.exponent), c.result) << c.exponent;
}

TEST(CheckedPow, RaisesOnZeroToANegativePowerAndOnOverflow) {
  EXPECT_EQ(runtime::checked_pow(10.0, 308.0), 1e308);
  EXPECT_RAISES(runtime::checked_pow(10.0, 309.0), ErrorKind::overflow,
                test_support::messages::overflow);
  EXPECT_RAISES(runtime::checked_pow(0.0, -1.0), ErrorKind::division_by_zero,
                "Ошибка 11: Деление на ноль");

  // Start from clear flags, so that the fault found below can only come from this call. One third
  // is not a whole number, so a negative base has no real result: NaN comes back with the fault
  // left pending, and no error is raised.
  runtime::clear_floating_point_flags();
  EXPECT_TRUE(std::isnan(runtime::checked_pow(-8.0, 1.0 / 3.0)));
  EXPECT_TRUE(runtime::floating_point_fault_pending()) << "the invalid operation must be flagged";
  runtime::clear_floating_point_flags();
}

}  // namespace
