#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <cfenv>
#include <cfloat>
#include <cstdint>
#include <functional>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/error.h"
#include "runtime/core/variant.h"
#include "runtime/forms/event_delivery.h"
#include "runtime/forms/exit_codes.h"
#include "runtime/forms/qt/event_loop.h"
#include "series/term_index.h"
#include "tests/form1_test_support.h"
#include "tests/qt_test_support.h"
#include "window/form1.h"

namespace {

using runtime::ErrorKind;
using runtime::RuntimeError;
using runtime::Variant;
using series::TermIndex;
using window::Form1;

// Runs left op right where the compiler cannot see the operands, so that the
// processor does the arithmetic and raises its flags when f runs.
template <typename Operation>
void compute_at_run_time(double left, double right, Operation operation) {
  const volatile double first = left;
  const volatile double second = right;
  const volatile double result = operation(first, second);
  static_cast<void>(result);
}

// An f that gets its arithmetic wrong and yet returns the right n!, as a
// routine whose fault only the processor's flags record.
template <typename Operation>
FaultyF returns_after(double left, double right, Operation operation) {
  return [=](Form1& form, const TermIndex& n) {
    compute_at_run_time(left, right, operation);
    return form.Form1::f(n);
  };
}

constexpr std::int16_t first_faulty_term = 3;

// The smallest integer whose square leaves int64: 3037000500^2 > 2^63 - 1.
constexpr std::int64_t smallest_unsquarable = 3'037'000'500;

struct Fault {
  const char* what;
  FaultyF f;
  // The last index f is called with: the one where the run goes wrong.
  std::int16_t last_call;
  ErrorKind kind;
  int number;
  // What the user reads beside the number, as the design words it.
  std::string_view description;
  std::string source;
};

// Every run-time error the program can meet, each brought about through its
// click as the running program would meet it. A failed run must abandon the
// summation and the click handler that called it, so the result label keeps
// what it showed, and f is not called again; the user is told exactly once,
// by the default report, and the run ends with the error exit code.
//
// The handler's temporaries are released as the error unwinds it. The suite
// also runs under AddressSanitizer, whose leak check at the normal end of
// this process is what shows that.
TEST(FaultMatrix, EveryRunTimeErrorEndsTheRunWithOneReportAndTheResultKept) {
  const Fault faults[] = {
      {.what = "the term index steps past 32767: terms that never shrink",
       .f = [](Form1&, const TermIndex&) { return Variant::from_int16(1); },
       .last_call = 32767,
       .kind = ErrorKind::overflow,
       .number = 6,
       .description = "Переполнение",
       .source = ""},
      {.what = "the square of f's variant leaves int64",
       .f = [](Form1&, const TermIndex&) { return Variant::from_int64(smallest_unsquarable); },
       .last_call = first_faulty_term,
       .kind = ErrorKind::overflow,
       .number = 6,
       .description = "Переполнение",
       .source = ""},
      {.what = "f does an invalid operation: 0/0",
       .f = returns_after(0.0, 0.0, std::divides<>()),
       .last_call = first_faulty_term,
       .kind = ErrorKind::floating_point,
       .number = 16,
       .description = "Ошибка вычислений с плавающей точкой",
       .source = ""},
      {.what = "f divides by zero in doubles: 1/0",
       .f = returns_after(1.0, 0.0, std::divides<>()),
       .last_call = first_faulty_term,
       .kind = ErrorKind::floating_point,
       .number = 16,
       .description = "Ошибка вычислений с плавающей точкой",
       .source = ""},
      {.what = "f overflows a double: DBL_MAX * 2",
       .f = returns_after(DBL_MAX, 2.0, std::multiplies<>()),
       .last_call = first_faulty_term,
       .kind = ErrorKind::floating_point,
       .number = 16,
       .description = "Ошибка вычислений с плавающей точкой",
       .source = ""},
      // feraiseexcept sets the overflow flag of the x87 unit alone, as a
      // routine working in x87 arithmetic would; the SSE flags stay clear.
      {.what = "f raises only the x87 overflow flag",
       .f =
           [](Form1& form, const TermIndex& n) {
             std::feraiseexcept(FE_OVERFLOW);
             return form.Form1::f(n);
           },
       .last_call = first_faulty_term,
       .kind = ErrorKind::floating_point,
       .number = 16,
       .description = "Ошибка вычислений с плавающей точкой",
       .source = ""},
      {.what = "f returns the integer 0, the divisor of the term",
       .f = [](Form1&, const TermIndex&) { return Variant::from_int16(0); },
       .last_call = first_faulty_term,
       .kind = ErrorKind::division_by_zero,
       .number = 11,
       .description = "Деление на ноль",
       .source = ""},
      {.what = "f asks its window for a control it does not have",
       .f =
           [](Form1& form, const TermIndex& n) {
             form.form().set_label_caption("NoSuchControl", "");
             return form.Form1::f(n);
           },
       .last_call = first_faulty_term,
       .kind = ErrorKind::call_failed,
       .number = 440,
       .description = "Сбой обращения к элементу окна",
       .source = "NoSuchControl"},
  };

  const runtime::forms::ErrorReporter message_box =
      runtime::forms::qt::message_box_reporter("Сумма бесконечного ряда");
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    const ReportedErrors reported(message_box);
    QtForm1<Form1WithFaultyF> form(reported.events());
    form.show();
    QPushButton& button = form.button("Command1");
    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_EQ(form.label("Label2").text(), usual_result_text);

    form.code.go_wrong_from(first_faulty_term, fault.f);
    const ReportCloser user;
    const int exit_code = run_event_loop([&] { QTest::mouseClick(&button, Qt::LeftButton); });

    EXPECT_EQ(exit_code, runtime::forms::error_exit_code);
    const std::vector<RuntimeError>& errors = reported.errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front().kind(), fault.kind);
    EXPECT_EQ(errors.front().number(), fault.number);
    EXPECT_EQ(errors.front().description(), fault.description);
    EXPECT_EQ(errors.front().source(), fault.source);
    ASSERT_EQ(user.reports().size(), 1u);
    const QString& shown = user.reports().front().text;
    EXPECT_TRUE(shown.contains(QString::number(fault.number))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromUtf8(fault.description.data(),
                                                 static_cast<qsizetype>(fault.description.size()))))
        << shown.toStdString();

    EXPECT_EQ(form.label("Label2").text(), usual_result_text);
    std::vector<std::int16_t> expected_calls(static_cast<std::size_t>(fault.last_call));
    std::iota(expected_calls.begin(), expected_calls.end(), std::int16_t{1});
    EXPECT_EQ(form.code.calls(), expected_calls);
  }
}

}  // namespace
