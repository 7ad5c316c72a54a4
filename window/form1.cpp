/*
 * Describes a window of two labels and a button, and fills in the second label when the button is
 * clicked. The constructor registers the click handler; the handler sums the series, taking each
 * term through Form1::f, and turns the sum and the final term index into the caption. The control
 * names passed to the form must match those in the design.
 */
#include "window/form1.h"

#include "runtime/core/fp_flags.h"
#include "series/caption.h"
#include "series/factorial.h"
#include "series/summation.h"

namespace window {
namespace {

using runtime::forms::Colour;
using runtime::forms::ControlDesign;
using runtime::forms::ControlKind;
using runtime::forms::SystemColour;
using runtime::forms::WindowDesign;

// The window as it was designed, in twips.
constexpr ControlDesign form1_controls[] = {
    {.kind = ControlKind::label,
     .name = "Label1",
     .caption = "Сумма бесконечного ряда",
     .left = 120,
     .top = 600,
     .width = 1215,
     .height = 615,
     .background = Colour::system(SystemColour::info_text),
     .text = Colour::system(SystemColour::button_highlight),
     .tab_index = 1},
    {.kind = ControlKind::label,
     .name = "Label2",
     .caption = "",
     .left = 1440,
     .top = 600,
     .width = 1455,
     .height = 615,
     .background = Colour::system(SystemColour::info_background),
     .text = Colour::standard(),
     .tab_index = 2},
    {.kind = ControlKind::button,
     .name = "Command1",
     .caption = "Вычислить",
     .left = 3360,
     .top = 480,
     .width = 975,
     .height = 735,
     .background = Colour::rgb(255, 128, 128),
     .text = Colour::standard(),
     .tab_index = 0},
};

// At 96 dpi a pixel is 15 twips, so this client area is 312 by 117 pixels.
constexpr WindowDesign form1_design{
    .name = "Form1",
    .caption = "Form1",
    .client_width = 4680,
    .client_height = 1755,
    .background = Colour::rgb(128, 0, 128),
    .text = Colour::standard(),
    .controls = form1_controls,
};

}  // namespace

// The design has static storage, so the reference stays valid for the whole run.
const WindowDesign& Form1::design() {
  return form1_design;
}

Form1::Form1(runtime::forms::Form& form, std::string_view decimal_separator)
    : form_(form), decimal_separator_(decimal_separator) {
  // The handler keeps this, so the object must stay at its address for as long as the form can
  // deliver clicks.
  form_.on_click("Command1", [this] { command1_click(); });
}

runtime::Variant Form1::f(const series::TermIndex& n) {
  return series::f(n);
}

// Label2 is set only after the sum and the caption are complete, so a run-time error in either
// leaves its previous text showing.
void Form1::command1_click() {
  const series::Summation summation =
      series::sum_series([this](const series::TermIndex& n) { return f(n); });
  form_.set_label_caption(
      "Label2",
      series::build_caption(summation.running_sum, summation.term_index, decimal_separator_));
  // Leave the flags clear for what runs next, as the event delivery left them for this handler.
  runtime::clear_floating_point_flags();
}

}  // namespace window
