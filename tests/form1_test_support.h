#pragma once

// What the tests of the program's window share: the result its label shows,
// and a Form1 whose f can be made to go wrong.

#include <QLocale>
#include <QString>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "runtime/core/variant.h"
#include "runtime/forms/event_delivery.h"
#include "series/term_index.h"
#include "tests/test_support.h"
#include "window/form1.h"

// The result line with a decimal point, as the result label shows it.
inline const QString usual_result_text = QString::fromUtf8(
    test_support::usual_result.data(), static_cast<qsizetype>(test_support::usual_result.size()));

// What a misbehaving f does in place of n!, given the window it belongs to.
using FaultyF = std::function<runtime::Variant(window::Form1& form, const series::TermIndex& n)>;

// Form1, in the C locale, whose f works as the program's own until a chosen
// term and then behaves as it is told. It records every index it is called
// with, so a test can tell where the summation stopped calling it.
class Form1WithFaultyF : public window::Form1 {
 public:
  explicit Form1WithFaultyF(const runtime::forms::EventDelivery& events)
      : Form1(QLocale::c(), events) {}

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
