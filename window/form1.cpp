#include "window/form1.h"

#include "runtime/core/fp_flags.h"
#include "series/caption.h"
#include "series/summation.h"

namespace window {
namespace {

using runtime::forms::Colour;
using runtime::forms::ControlDesign;
using runtime::forms::ControlKind;
using runtime::forms::SystemColour;
using runtime::forms::WindowDesign;

// The window as it was designed, in twips. The heading's colours are the
// designer's choice: the info-text colour behind the button-highlight colour.
constexpr ControlDesign form1_controls[] = {
    {ControlKind::label, "Label1", "Сумма бесконечного ряда", 120, 600, 1215, 615,
     Colour::system(SystemColour::info_text), Colour::system(SystemColour::button_highlight), 1},
    {ControlKind::label, "Label2", "", 1440, 600, 1455, 615,
     Colour::system(SystemColour::info_background), Colour::standard(), 2},
    {ControlKind::button, "Command1", "Вычислить", 3360, 480, 975, 735, Colour::rgb(255, 128, 128),
     Colour::standard(), 0},
};

constexpr WindowDesign form1_design{
    "Form1", "Form1", 4680, 1755, Colour::rgb(128, 0, 128), Colour::standard(), form1_controls,
};

}  // namespace

Form1::Form1(const QLocale& locale, const runtime::forms::EventDelivery& events)
    : Form(form1_design, events), locale_(locale) {
  on_click("Command1", [this] { command1_click(); });
}

runtime::Variant Form1::f(const series::TermIndex& n) {
  return series::f(n);
}

void Form1::command1_click() {
  const series::Summation run =
      series::sum_series([this](const series::TermIndex& n) { return f(n); });
  runtime::forms::Label& result = label("Label2");
  result.set_caption(
      series::build_caption(run.running_sum, run.term_index, locale_.decimalPoint().toStdString()));
  runtime::clear_floating_point_flags();
}

}  // namespace window
