/*
 * Checks stepping a checked 16-bit integer near both limits and across zero, and that a refused
 * step raises overflow and keeps the value.
 */
#include <gtest/gtest.h>

#include "runtime/core/checked_int16.h"
#include "runtime/core/error.h"
#include "tests/test_support.h"

namespace {

using runtime::CheckedInt16;

TEST(CheckedInt16, IncrementsUpToTheLimitAndRaisesOverflowPastIt) {
  CheckedInt16 just_below{32766};
  just_below.increment();
  EXPECT_EQ(just_below.value(), 32767);

  CheckedInt16 at_limit{32767};
  EXPECT_RAISES(at_limit.increment(), runtime::ErrorKind::overflow,
                test_support::messages::overflow)
      << "stepped past 32767";
  EXPECT_EQ(at_limit.value(), 32767) << "a failed step must leave the value as it was";
}

TEST(CheckedInt16, IncrementsThroughZeroFromTheNegativeLimit) {
  // The lowest value must step normally: only the upper limit can be overstepped by an increment.
  CheckedInt16 value{-32768};
  value.increment();
  EXPECT_EQ(value.value(), -32767);
  CheckedInt16 minus_one{-1};
  minus_one.increment();
  EXPECT_EQ(minus_one.value(), 0);
}

}  // namespace
