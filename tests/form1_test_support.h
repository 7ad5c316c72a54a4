#pragma once

// What the tests of the program's window share: the result its label shows,
// Form1 on the Qt backend, and a Form1 whose f can be made to go wrong.

#include <QString>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/core/variant.h"
#include "runtime/forms/event_delivery.h"
#include "runtime/forms/form.h"
#include "runtime/forms/qt/form.h"
#include "series/term_index.h"
#include "tests/test_support.h"
#include "window/form1.h"

// The result line with a decimal point, as the result label shows it.
inline const QString usual_result_text = QString::fromUtf8(
    test_support::usual_result.data(), static_cast<qsizetype>(test_support::usual_result.size()));

// Form1 as run_program makes it on the Qt backend: the window drawn from
// Form1's design, with the code behind it, Form1 or a test's own, which
// writes its result with decimal_separator.
template <typename Code = window::Form1>
class QtForm1 : public runtime::forms::qt::Form {
 public:
  explicit QtForm1(const runtime::forms::EventDelivery& events,
                   std::string_view decimal_separator = ".")
      : Form(window::Form1::design(), events), code(*this, decimal_separator) {}

  Code code;
};

// What a misbehaving f does in place of n!, given the window it belongs to.
using FaultyF = std::function<runtime::Variant(window::Form1& form, const series::TermIndex& n)>;

// Form1 whose f works as the program's own until a chosen term and then
// behaves as it is told. It records every index it is called with, so a test
// can tell where the summation stopped calling it.
class Form1WithFaultyF : public window::Form1 {
 public:
  Form1WithFaultyF(runtime::forms::Form& form, std::string_view decimal_separator)
      : Form1(form, decimal_separator) {}

  void go_wrong_from(std::int16_t term, FaultyF faulty) {
    faulty_from_ = term;
    faulty_ = std::move(faulty);
    calls_.clear();
  }

  const std::vector<std::int16_t>& calls() const { return calls_; }

  runtime::Variant f(const series::TermIndex& n) override {
    calls_.push_back(n.value());
    if (faulty_ && n.value() >= faulty_from_) return faulty_(*this, n);
    return Form1::f(n);
  }

 private:
  std::int16_t faulty_from_ = 0;
  FaultyF faulty_;
  std::vector<std::int16_t> calls_;
};
