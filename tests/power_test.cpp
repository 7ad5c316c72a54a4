#include "runtime/core/power.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <random>

#include "reference/variant_model.h"
#include "runtime/core/fp_flags.h"

namespace {

// How many doubles lie between two of the same sign: 0 for the same double.
std::uint64_t doubles_apart(double left, double right) {
  const auto left_bits = std::bit_cast<std::int64_t>(left);
  const auto right_bits = std::bit_cast<std::int64_t>(right);
  return left_bits > right_bits ? static_cast<std::uint64_t>(left_bits - right_bits)
                                : static_cast<std::uint64_t>(right_bits - left_bits);
}

// The powers whole_power and library_pow are judged by, each against the
// quad-precision reference, which is correctly rounded but right beside a
// tie. The first rows are those MinGW's pow gets wrong; then 10^23, which
// lies so near a tie that glibc's pow rounds it the other way, the edges of
// the doubles' range, where the power runs past the range and back, the
// smallest doubles and signs. whole_power gives the reference's double;
// library_pow, glibc's or the project's, is within one double of it.
TEST(WholePower, GivesTheCorrectlyRoundedPowerAtTheEdges) {
  const struct {
    double base;
    std::int16_t exponent;
  } cases[] = {
      {10.0, 308},     {1.1264876433475883, -4937},
      {10.0, -308},    {10.0, 22},
      {10.0, 23},      {3.0, 40},
      {-3.0, 39},      {-3.0, -39},
      {2.0, 1023},     {2.0, -1022},
      {2.0, -1074},    {0.5, 1074},
      {7.0, 364},      {7.0, -382},
      {1.0001, 32767}, {0.9999, -32768},
      {1e-5, -61},     {0.1, 300},
      {1.5, -1700},    {-1.0000001, 32767},
  };
  for (const auto& c : cases) {
    const double expected = reference::reference_power(c.base, c.exponent);
    EXPECT_EQ(runtime::whole_power(c.base, c.exponent), expected) << c.base << "^" << c.exponent;
    EXPECT_LE(doubles_apart(runtime::library_pow(c.base, c.exponent), expected), 1u)
        << c.base << "^" << c.exponent;
  }
}

// A seeded sample of bases across the whole range and of every 16-bit
// exponent that keeps the power in range: within one double of the
// reference, as power.h states, here as on every platform.
TEST(WholePower, StaysWithinOneDoubleOfTheExactPowerAcrossTheRange) {
  std::mt19937_64 random(20240601);
  std::uniform_real_distribution<double> logarithm(-8.0, 8.0);
  std::uniform_int_distribution<int> exponent_of(-32768, 32767);
  int checked = 0;
  for (int draw = 0; draw < 20000; ++draw) {
    const double base = std::exp(logarithm(random) / (1 + draw % 400));
    const auto exponent = static_cast<std::int16_t>(exponent_of(random) / (1 + draw % 37));
    const double expected = reference::reference_power(base, exponent);
    if (std::isinf(expected) || expected == 0.0) continue;
    ++checked;
    const double whole = runtime::whole_power(base, exponent);
    const double library = runtime::library_pow(base, exponent);
    ASSERT_LE(doubles_apart(whole, expected), 1u) << base << "^" << exponent;
    ASSERT_LE(doubles_apart(library, expected), 1u) << base << "^" << exponent;
  }
  EXPECT_GT(checked, 10000) << "the sample must be mostly in range";
}

// Beyond the range: an infinity with overflow raised, or a zero; 0 to a
// negative power divides by zero; any number to the power 0 is 1.
TEST(WholePower, AnswersOutOfRangeZeroAndInfinityAsPowDoes) {
  const struct {
    double base;
    std::int64_t exponent;
    double result;
    int flags;
  } cases[] = {
      {2.0, 1024, HUGE_VAL, FE_OVERFLOW},
      {-2.0, 1025, -HUGE_VAL, FE_OVERFLOW},
      {10.0, 309, HUGE_VAL, FE_OVERFLOW},
      {0.5, 1075, 0.0, 0},
      {-0.5, 1075, -0.0, 0},
      {10.0, -400, 0.0, 0},
      {1.5, INT64_MAX, HUGE_VAL, FE_OVERFLOW},
      {1.5, INT64_MIN, 0.0, 0},
      {0.0, -1, HUGE_VAL, FE_DIVBYZERO},
      {-0.0, -1, -HUGE_VAL, FE_DIVBYZERO},
      {-0.0, -2, HUGE_VAL, FE_DIVBYZERO},
      {-0.0, 3, -0.0, 0},
      {-HUGE_VAL, 3, -HUGE_VAL, 0},
      {-HUGE_VAL, -3, -0.0, 0},
      {-1.0, INT64_MAX, -1.0, 0},
      {std::nan(""), 0, 1.0, 0},
  };
  for (const auto& c : cases) {
    runtime::clear_floating_point_flags();
    const double result = runtime::whole_power(c.base, c.exponent);
    const int flags = runtime::raised_floating_point_faults();
    runtime::clear_floating_point_flags();
    EXPECT_EQ(std::bit_cast<std::uint64_t>(result), std::bit_cast<std::uint64_t>(c.result))
        << c.base << "^" << c.exponent << " gave " << result;
    EXPECT_EQ(flags, c.flags) << c.base << "^" << c.exponent;
  }
}

// A base one double below 1 to the power 2^62: 2^62 squarings' worth of
// rounding, far beyond a 16-bit exponent. Its logarithm is
// 2^62 * ln(1 - 2^-53) = -512 - 2^-44 to within 2^-90.
TEST(WholePower, CarriesAWholeInt64Exponent) {
  const double base = std::nextafter(1.0, 0.0);
  const double expected = std::exp(-512.0) * (1.0 - 0x1p-44);
  EXPECT_NEAR(runtime::whole_power(base, std::int64_t{1} << 62) / expected, 1.0, 1e-13);
}

// A negative base with a fractional exponent has no real power: NaN, with
// the invalid-operation flag raised for the flag test after it. A positive
// base keeps its ordinary power, and a whole exponent beyond int64 puts
// anything but 1 and -1 out of range.
TEST(LibraryPow, FlagsANegativeBaseWithAFractionalExponent) {
  runtime::clear_floating_point_flags();
  EXPECT_TRUE(std::isnan(runtime::library_pow(-8.0, 1.0 / 3.0)));
  EXPECT_EQ(runtime::raised_floating_point_faults(), FE_INVALID);
  runtime::clear_floating_point_flags();

  EXPECT_NEAR(runtime::library_pow(8.0, 1.0 / 3.0), 2.0, 1e-15);
  EXPECT_EQ(runtime::library_pow(-1.0, 0x1p64), 1.0);
  EXPECT_EQ(runtime::library_pow(2.0, 0x1p64), HUGE_VAL);
  EXPECT_EQ(runtime::library_pow(2.0, -0x1p64), 0.0);
  EXPECT_EQ(runtime::library_pow(0.5, 0x1p64), 0.0);
  runtime::clear_floating_point_flags();
}

}  // namespace
