#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "runtime/forms/design.h"
#include "runtime/forms/event_delivery.h"
#include "runtime/forms/form.h"
#include "runtime/forms/qt/button.h"
#include "runtime/forms/qt/label.h"

namespace runtime::forms::qt {

// The Qt backend's window (form.h): a top-level window made from its design
// values, the window's own and one row per control. The window keeps the
// platform's frame and may be resized; its controls stay where the design
// put them.
//
// Every caption shares one font: the application's, at the largest pixel size
// (no larger than the application's) at which each caption fits inside its
// control without a word running past an edge, and never below the smallest
// readable size of start_limits.h in the screen's pixels, to which a smaller
// application font is raised.
//
// Screen readers meet the window as an application's main window, a frame,
// with its controls inside it.
//
// The controls that can take the focus follow the tab indices of the design,
// and the first of them has the focus when the window opens.
class Form : public QWidget, public forms::Form {
 public:
  // events runs the handlers given to on_click and must outlive the window.
  // A design that gives two controls one name raises call_failed, with the
  // name as the source.
  Form(const WindowDesign& design, const EventDelivery& events);

  void set_label_caption(std::string_view label_name, std::string_view caption) override;
  void on_click(std::string_view button_name, std::function<void()> handler) override;

  // The named control. A window without a control of that name and kind
  // raises call_failed, with the name as the source.
  Label& label(std::string_view name);
  Button& button(std::string_view name);

  // Whether the fonts Qt has can draw every character of the window's title
  // and captions, with the fonts Qt falls back on where the window's own font
  // has no glyph. Where none can, Qt draws nothing or an empty box.
  bool can_draw_its_texts() const;

  // Whether every caption fits inside its control at a readable size. Where
  // none does, the captions are shown at the smallest readable size and run
  // past their controls' edges.
  bool captions_fit() const;

 private:
  using Control = std::variant<Label*, Button*>;

  template <typename Widget>
  Widget& control(std::string_view name);

  const EventDelivery& events_;
  bool can_draw_its_texts_ = true;
  bool captions_fit_ = true;
  std::map<std::string, Control, std::less<>> controls_;
};

}  // namespace runtime::forms::qt
