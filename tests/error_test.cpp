/*
 * Checks that raise_error throws a RuntimeError with the kind, number, message and source asked
 * for, and that pending floating-point faults become such an error. error_of runs a callable and
 * hands back the error it raised, or nothing, so the tests assert has_value() before reading it.
 * The processor's flags are state shared by whatever runs on the thread, so the tests that raise
 * them also clear them.
 */
#include "runtime/core/error.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <optional>

#include "runtime/core/fp_flags.h"
#include "tests/test_support.h"

namespace {

using runtime::ErrorKind;

struct ErrorCase {
  ErrorKind kind;
  int number;
  const char* message;
};

TEST(Error, EveryKindRaisesWithItsNumberAndMessage) {
  const ErrorCase cases[] = {
      {ErrorKind::overflow, 6, "Ошибка 6: Переполнение"},
      {ErrorKind::division_by_zero, 11, "Ошибка 11: Деление на ноль"},
      {ErrorKind::floating_point, 16, "Ошибка 16: Ошибка вычислений с плавающей точкой"},
      {ErrorKind::call_failed, 440, "Ошибка 440: Сбой обращения к элементу окна"},
  };
  for (const auto& expected : cases) {
    const std::optional<runtime::RuntimeError> error =
        test_support::error_of([&] { runtime::raise_error(expected.kind); });
    ASSERT_TRUE(error.has_value()) << "raise_error returned";
    EXPECT_EQ(error->kind(), expected.kind);
    EXPECT_EQ(error->number(), expected.number);
    EXPECT_STREQ(error->what(), expected.message);
    // With no source the message ends after the description, without empty parentheses.
    EXPECT_TRUE(error->source().empty());
  }
}

TEST(Error, SourceIsKeptAndNamedInTheMessage) {
  const std::optional<runtime::RuntimeError> error = test_support::error_of(
      [] { runtime::raise_error(ErrorKind::call_failed, "Label2.Caption"); });
  ASSERT_TRUE(error.has_value()) << "raise_error returned";
  EXPECT_EQ(error->source(), "Label2.Caption");
  EXPECT_STREQ(error->what(), "Ошибка 440: Сбой обращения к элементу окна (Label2.Caption)");
}

class FloatingPointFlags : public ::testing::TestWithParam<int> {
 protected:
  // Cleared on both sides: a leftover flag would fail the first check of the next case.
  void SetUp() override { runtime::clear_floating_point_flags(); }
  void TearDown() override { runtime::clear_floating_point_flags(); }
};

TEST_P(FloatingPointFlags, EachFaultFlagRaisesUntilCleared) {
  runtime::check_floating_point_flags();  // clear: no error
  std::feraiseexcept(GetParam());
  // Asking must not clear the flag, for the check below still has to raise on it.
  EXPECT_TRUE(runtime::floating_point_fault_pending());
  EXPECT_RAISES(runtime::check_floating_point_flags(), ErrorKind::floating_point,
                test_support::messages::floating_point)
      << "a raised flag was not reported";
  runtime::clear_floating_point_flags();
  EXPECT_FALSE(runtime::floating_point_fault_pending());
  EXPECT_NO_THROW(runtime::check_floating_point_flags());
}

INSTANTIATE_TEST_SUITE_P(Faults, FloatingPointFlags,
                         ::testing::Values(FE_INVALID, FE_DIVBYZERO, FE_OVERFLOW));

TEST(FloatingPointFlagsBenign, UnderflowAndInexactAreNotFaults) {
  runtime::clear_floating_point_flags();
  // Ordinary arithmetic sets inexact, as 1.0 / 36 does, so counting it as a fault would fail a
  // correct sum.
  std::feraiseexcept(FE_UNDERFLOW | FE_INEXACT);
  EXPECT_FALSE(runtime::floating_point_fault_pending());
  std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace
