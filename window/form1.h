#pragma once

#include <QLocale>

#include "runtime/core/variant.h"
#include "runtime/forms/event_delivery.h"
#include "runtime/forms/form.h"
#include "series/term_index.h"

namespace window {

// The program's one window: a heading, the result label and the button that
// sums the series into it. Nothing is computed until the button is clicked.
class Form1 : public runtime::forms::Form {
 public:
  // locale gives the decimal separator of the result.
  Form1(const QLocale& locale, const runtime::forms::EventDelivery& events);

  // n!, for the denominators of the series; series::f unless overridden.
  virtual runtime::Variant f(const series::TermIndex& n);

 private:
  // The only code that writes the result label.
  void command1_click();

  QLocale locale_;
};

}  // namespace window
