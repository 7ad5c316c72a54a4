#include "runtime/core/error.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <string>

#include "runtime/core/fp_flags.h"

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
    try {
      runtime::raise_error(expected.kind);
      FAIL() << "raise_error returned";
    } catch (const runtime::RuntimeError& error) {
      EXPECT_EQ(error.kind(), expected.kind);
      EXPECT_EQ(error.number(), expected.number);
      EXPECT_STREQ(error.what(), expected.message);
      EXPECT_TRUE(error.source().empty());
    }
  }
}

TEST(Error, SourceIsKeptAndNamedInTheMessage) {
  try {
    runtime::raise_error(ErrorKind::call_failed, "Label2.Caption");
  } catch (const runtime::RuntimeError& error) {
    EXPECT_EQ(error.source(), "Label2.Caption");
    EXPECT_STREQ(error.what(), "Ошибка 440: Сбой обращения к элементу окна (Label2.Caption)");
  }
}

class FloatingPointFlags : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { runtime::clear_floating_point_flags(); }
  void TearDown() override { runtime::clear_floating_point_flags(); }
};

TEST_P(FloatingPointFlags, EachFaultFlagRaisesUntilCleared) {
  runtime::check_floating_point_flags();  // clear: no error
  std::feraiseexcept(GetParam());
  EXPECT_TRUE(runtime::floating_point_fault_pending());
  try {
    runtime::check_floating_point_flags();
    FAIL() << "a raised flag was not reported";
  } catch (const runtime::RuntimeError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::floating_point);
  }
  runtime::clear_floating_point_flags();
  EXPECT_FALSE(runtime::floating_point_fault_pending());
  EXPECT_NO_THROW(runtime::check_floating_point_flags());
}

INSTANTIATE_TEST_SUITE_P(Faults, FloatingPointFlags,
                         ::testing::Values(FE_INVALID, FE_DIVBYZERO, FE_OVERFLOW));

TEST(FloatingPointFlagsBenign, UnderflowAndInexactAreNotFaults) {
  runtime::clear_floating_point_flags();
  std::feraiseexcept(FE_UNDERFLOW | FE_INEXACT);
  EXPECT_FALSE(runtime::floating_point_fault_pending());
  std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace
