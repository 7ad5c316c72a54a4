#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/forms/design.h"
#include "runtime/forms/event_delivery.h"
#include "runtime/forms/form.h"

namespace runtime::forms::win {

// The Windows backend's window (form.h): a top-level window made from its
// design values, the window's own and one child window per control, each of
// the system's own classes, so that the system and its screen readers know
// them: a label is a STATIC, a button an owner-drawn BUTTON that paints its
// face in its design colour. The window keeps the system's frame and may be
// resized; its controls stay where the design put them. Its icon is the
// executable's, the first icon group of its resources.
//
// Sizes follow the DPI of the monitor the window is on: the design's twips
// are 1440 to the inch, so 15 to a pixel at 96 dpi and 10 at 144. When the
// window moves to a monitor of another DPI, it takes the size the system
// suggests and lays its controls out anew.
//
// Every caption shares one font: the system's message font at the window's
// DPI, at the largest height (no larger than the message font's) at which
// each caption fits inside its control, wrapped at spaces, and never below
// the smallest readable height.
//
// The controls that can take the focus, the buttons, follow the tab indices
// of the design, and the first of them has the focus when the window opens.
// Space presses the focused button and Enter the first button, through the
// system's dialog keys (handle_dialog_key).
class Form final : public forms::Form {
 public:
  // events runs the handlers given to on_click and must outlive the window.
  // A design that gives two controls one name raises call_failed, with the
  // name as the source. The window is made hidden; show() shows it.
  Form(const WindowDesign& design, const EventDelivery& events);
  ~Form() override;

  void set_label_caption(std::string_view label_name, std::string_view caption) override;
  void on_click(std::string_view button_name, std::function<void()> handler) override;

  // Shows the window as show_command asks (ShowWindow's), the first button
  // focused.
  void show(int show_command);

  // Whether message is a key of the window's keyboard navigation, Tab,
  // Space or Enter, which is then handled: the message loop passes every
  // message here before it dispatches it.
  bool handle_dialog_key(MSG& message);

  HWND window() const { return window_; }
  // The DPI the window is laid out at.
  int dpi() const { return dpi_; }
  // The height of the captions' font in pixels, its em without the leading.
  int caption_font_height() const { return caption_font_height_; }
  // Whether every caption fits inside its control at a readable size. Where
  // none does, the captions are shown at the smallest readable height and
  // run past their controls' edges.
  bool captions_fit() const { return captions_fit_; }

 private:
  struct Control {
    const ControlDesign* design;
    HWND window;
    COLORREF background;
    COLORREF text;
    HBRUSH background_brush;
    std::function<void()> click;
  };

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w_parameter,
                                           LPARAM l_parameter);
  LRESULT handle(UINT message, WPARAM w_parameter, LPARAM l_parameter);
  void lay_out(int dpi);
  void fit_captions();
  void draw_button(const DRAWITEMSTRUCT& item) const;
  Control* control_of(HWND window);
  Control& control(std::string_view name, ControlKind kind);

  const WindowDesign& design_;
  const EventDelivery& events_;
  HWND window_ = nullptr;
  int dpi_ = USER_DEFAULT_SCREEN_DPI;
  HBRUSH background_brush_ = nullptr;
  HFONT caption_font_ = nullptr;
  int caption_font_height_ = 0;
  bool captions_fit_ = true;
  // The controls in the design's tab order, which is their order among the
  // window's children.
  std::vector<Control> controls_;
  std::map<std::string, std::size_t, std::less<>> control_index_;
  // The control that had the focus when the window was last deactivated,
  // which gets it back when the window is activated again.
  HWND last_focus_ = nullptr;
};

}  // namespace runtime::forms::win
