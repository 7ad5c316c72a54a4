#pragma once

#include <functional>
#include <string_view>

namespace runtime::forms {

// The face of a window that the program's code sees, whichever toolkit draws
// it. A backend makes its window from a WindowDesign (design.h) and an
// EventDelivery (event_delivery.h) that runs its handlers and outlives it:
// the window's own design values and one control per row, the labels and
// buttons at their places in twips, in their colours, in the tab order of
// the design with the first button focused. A design that gives two
// controls one name raises call_failed, with the name as the source.
//
// It offers no more than the program's code needs: it writes labels and
// answers clicks. Reading the window back is for each backend's own tests.
class Form {
 public:
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;
  virtual ~Form() = default;

  // Shows caption, UTF-8, in the named label. A window without a label of
  // that name raises call_failed, with the name as the source.
  virtual void set_label_caption(std::string_view label_name, std::string_view caption) = 0;

  // Has handler run, through the event delivery, on each click of the named
  // button, whether by the mouse or the keyboard. A window without a button
  // of that name raises call_failed, with the name as the source.
  virtual void on_click(std::string_view button_name, std::function<void()> handler) = 0;

 protected:
  Form() = default;
};

// The program's code behind a window: its event handlers, which reach the
// window only through its Form. The window outlives it.
class FormCode {
 public:
  FormCode(const FormCode&) = delete;
  FormCode& operator=(const FormCode&) = delete;
  virtual ~FormCode() = default;

 protected:
  FormCode() = default;
};

}  // namespace runtime::forms
