#pragma once

#include <string>
#include <string_view>

#include "runtime/core/variant.h"
#include "runtime/forms/design.h"
#include "runtime/forms/form.h"
#include "series/term_index.h"

namespace window {

// The program's one window: a heading, the result label and the button that
// sums the series into it. Nothing is computed until the button is clicked.
// This is the window's code; a backend of the forms layer draws the window
// from design() and hands it over as a Form.
class Form1 : public runtime::forms::FormCode {
 public:
  // The window as it was designed, in twips.
  static const runtime::forms::WindowDesign& design();

  // form is the window made from design(), and outlives this;
  // decimal_separator, UTF-8, is the result's.
  Form1(runtime::forms::Form& form, std::string_view decimal_separator);

  // n!, for the denominators of the series; series::f unless overridden.
  virtual runtime::Variant f(const series::TermIndex& n);

  runtime::forms::Form& form() { return form_; }

 private:
  // The only code that writes the result label.
  void command1_click();

  runtime::forms::Form& form_;
  std::string decimal_separator_;
};

}  // namespace window
