/*
 * Checks the factorial, the summation that calls it and the caption made from the sum. The
 * summation takes its factorial as a callable, so a test can pass one that records, counts or
 * fails and otherwise forwards to series::f. sum_series also answers to the floating-point flags,
 * state that outlives a call, so the summation cases run in a fixture that clears them.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/core/error.h"
#include "runtime/core/fp_flags.h"
#include "series/caption.h"
#include "series/factorial.h"
#include "series/summation.h"
#include "tests/test_support.h"

namespace {

using runtime::ErrorKind;
using runtime::Variant;
using series::TermIndex;

// The rows sit on both sides of each change of kind: 7! = 5040 fits 16 bits but 8! = 40320 passes
// 32767, and 13! = 6227020800 passes 2147483647. Zero and negative indexes give 1.
TEST(Factorial, GivesExactProductsWideningPast16Bits) {
  const struct {
    std::int16_t n;
    Variant expected;
  } cases[] = {
      {-32768, Variant::from_int16(1)},      {-1, Variant::from_int16(1)},
      {0, Variant::from_int16(1)},           {1, Variant::from_int16(1)},
      {6, Variant::from_int16(720)},         {7, Variant::from_int16(5040)},
      {8, Variant::from_int32(40320)},       {12, Variant::from_int32(479001600)},
      {13, Variant::from_int64(6227020800)}, {20, Variant::from_int64(2432902008176640000)},
  };
  for (const auto& c : cases) {
    const TermIndex n{c.n};
    EXPECT_TRUE(series::f(n) == c.expected) << c.n << "!";
    EXPECT_EQ(n.value(), c.n) << "the caller's index changed";
  }
}

// 20! is the last product an int64 holds; 21!, about 5.1e19, passes its limit of about 9.2e18.
TEST(Factorial, RaisesOverflowWhenNoKindHoldsTheProduct) {
  for (const std::int16_t n : {21, 32767})
    EXPECT_RAISES(series::f(TermIndex{n}), ErrorKind::overflow, test_support::messages::overflow)
        << n << "!";
}

// A raised flag stays up until cleared, so one left by an earlier test would fail a summation
// here, and one raised here would reach later tests.
class Summation : public ::testing::Test {
 protected:
  void SetUp() override { runtime::clear_floating_point_flags(); }
  void TearDown() override { runtime::clear_floating_point_flags(); }
};

TEST_F(Summation, AddsSixTermsInOrderAndStopsAtIndexSeven) {
  std::vector<std::int16_t> asked;
  const series::Factorial recording_f = [&](const TermIndex& n) {
    asked.push_back(n.value());
    return series::f(n);
  };
  const series::Summation first = series::sum_series(recording_f);

  EXPECT_EQ(asked, (std::vector<std::int16_t>{1, 2, 3, 4, 5, 6}));
  // The index has already moved past the sixth term when the loop stops.
  EXPECT_EQ(first.term_index.value(), 7);
  EXPECT_NEAR(first.running_sum, -0.776109182, 0.5e-9);

  // The terms, added in order in double precision, give exactly this sum.
  const double terms[] = {-1.0, 1.0 / 4, -1.0 / 36, 1.0 / 576, -1.0 / 14400, 1.0 / 518400};
  double expected = 0.0;
  for (const double term : terms)
    expected += term;
  // Exact equality holds only for the same order of addition, since each double addition rounds.
  EXPECT_EQ(first.running_sum, expected);
  // Those are the same bits on Linux and on Windows, whose C library rounds
  // some powers differently (runtime/core/power.h).
  EXPECT_EQ(std::bit_cast<std::uint64_t>(first.running_sum), 0xbfe8d5e2ec67aa09u);
  // These two bounds explain the six terms: the tolerance lies between 1/518400 = 1/(6!)^2 and
  // 1/14400 = 1/(5!)^2.
  EXPECT_LE(std::fabs(terms[5]), series::tolerance);
  EXPECT_GT(std::fabs(terms[4]), series::tolerance);

  // A second run must start afresh, with nothing carried over from the first.
  const series::Summation second = series::sum_series(series::f);
  EXPECT_EQ(second.running_sum, first.running_sum);
  EXPECT_EQ(second.term_index, first.term_index);
}

TEST_F(Summation, FailsWithTheFloatingPointErrorWhenAFlagIsAlreadyRaised) {
  for (const int flag : {FE_INVALID, FE_DIVBYZERO, FE_OVERFLOW}) {
    // Clearing first leaves each flag to be tested alone.
    runtime::clear_floating_point_flags();
    std::feraiseexcept(flag);
    int calls = 0;
    const series::Factorial counting_f = [&](const TermIndex& n) {
      ++calls;
      return series::f(n);
    };
    EXPECT_RAISES(series::sum_series(counting_f), ErrorKind::floating_point,
                  test_support::messages::floating_point)
        << "a raised flag " << flag << " went unnoticed";
    EXPECT_EQ(calls, 0) << "the summation must stop at its first test";
  }
}

TEST_F(Summation, AnErrorFromTheFactorialAbandonsTheRun) {
  const series::Factorial failing_f = [](const TermIndex& n) -> Variant {
    if (n.value() == 3) runtime::raise_error(ErrorKind::overflow);
    return series::f(n);
  };
  EXPECT_RAISES(series::sum_series(failing_f), ErrorKind::overflow,
                test_support::messages::overflow)
      << "the error was swallowed";
}

// The whole part is padded to two digits but never cut, as 123 shows, and a non-negative index has
// a blank where its minus sign would stand.
TEST(Caption, JoinsTheSumTwoSpacesAndTheSignedIndex) {
  const struct {
    double sum;
    std::int16_t index;
    const char* separator;
    std::string_view caption;
  } cases[] = {
      {-0.776109182, 7, ".", test_support::usual_result},
      {-0.776109182, 7, ",", "-00,77611   7"},
      {0.0, 10, ".", "00.00000   10"},
      {5.0, -3, ",", "05,00000  -3"},
      {123.456789, 7, ".", "123.45679   7"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(series::build_caption(c.sum, TermIndex{c.index}, c.separator), c.caption);

  const std::string usual = series::build_caption(-0.776109182, TermIndex{7}, ".");
  EXPECT_EQ(usual.size(), 13u);
  // Nine characters of number come first, then two separating spaces and the blank sign of 7.
  EXPECT_EQ(usual.substr(9, 3), "   ");
}

}  // namespace
