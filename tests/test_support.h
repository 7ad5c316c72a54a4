#pragma once

// What the tests share that needs nothing but Google Test and the runtime's
// core: catching a run-time error, checking one word for word, and the result
// line every summation ends with.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string_view>

#include "runtime/core/error.h"

namespace test_support {

// The result line with a decimal point: the sum by "00.00000", two spaces and
// the index 7 in its sign position.
inline constexpr std::string_view usual_result = "-00.77611   7";

// The messages of the run-time errors the tests meet most, as the design
// words them.
namespace messages {
inline constexpr std::string_view overflow = "Ошибка 6: Переполнение";
inline constexpr std::string_view floating_point =
    "Ошибка 16: Ошибка вычислений с плавающей точкой";
inline constexpr std::string_view call_failed = "Ошибка 440: Сбой обращения к элементу окна";
}  // namespace messages

// The run-time error call raised, or nothing when it returned.
inline std::optional<runtime::RuntimeError> error_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const runtime::RuntimeError& error) {
    return error;
  }
  return std::nullopt;
}

// Whether call raised the run-time error of the given kind with exactly the
// given message; statement is the call as written, for the failure message.
inline testing::AssertionResult raises(const std::function<void()>& call, const char* statement,
                                       runtime::ErrorKind kind, std::string_view message) {
  const std::optional<runtime::RuntimeError> error = error_of(call);
  if (!error.has_value())
    return testing::AssertionFailure() << statement << " raised no run-time error";
  if (error->kind() != kind || error->what() != message)
    return testing::AssertionFailure()
           << statement << " raised \"" << error->what() << "\" (error "
           << runtime::error_number(error->kind()) << "), not \"" << message << "\" (error "
           << runtime::error_number(kind) << ")";
  return testing::AssertionSuccess();
}

}  // namespace test_support

// Expects statement to raise the run-time error of expected_kind, with what()
// reading exactly expected_message, as {fmt}'s EXPECT_THROW_MSG does for
// exceptions, and fails the way Google Test's own EXPECT_ macros fail: a
// failure may say more after it with <<. The switch keeps an else that
// follows the macro from pairing with its if.
#define EXPECT_RAISES(statement, expected_kind, expected_message)                \
  switch (0)                                                                     \
  case 0:                                                                        \
  default:                                                                       \
    if (const ::testing::AssertionResult raises_result = ::test_support::raises( \
            [&] { statement; }, #statement, expected_kind, expected_message)) {  \
    } else                                                                       \
      GTEST_NONFATAL_FAILURE_(raises_result.message())
