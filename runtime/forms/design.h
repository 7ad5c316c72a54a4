#pragma once

#include <cmath>
#include <span>
#include <string_view>

#include "runtime/forms/colour.h"

namespace runtime::forms {

// Designs measure in twips, 1440 to the inch: a physical length, so that a
// window is as many inches wide on any screen. Qt works in device-independent
// pixels, at the screen's logical dots per inch, and scales those to the
// screen's own pixels; the fonts' points are sized at the same dots per inch,
// so captions keep their size beside the controls. At the reference 96 dots
// per inch that is 15 twips to a pixel; on a screen that Qt gives 192 with
// its scaling off, as with Xft.dpi 192 and QT_ENABLE_HIGHDPI_SCALING=0, a
// window 4680 twips wide is 624 pixels.
inline constexpr int twips_per_inch = 1440;

// Twips to device-independent pixels at the given logical dots per inch, to
// the nearest pixel, halves away from zero: 8 twips are 1 pixel at 96 dots
// per inch, and 7 are none.
inline int pixels_from_twips(int twips, double dots_per_inch) {
  return static_cast<int>(std::lround(twips * dots_per_inch / twips_per_inch));
}

enum class ControlKind {
  label,   // static text, left-aligned from the top and wrapped at spaces
  button,  // a push button that paints its own face in its background colour
};

// One control as the designer left it. Position and size are in twips from
// the top-left corner of the window's client area; texts are UTF-8.
struct ControlDesign {
  ControlKind kind;
  std::string_view name;
  std::string_view caption;
  int left;
  int top;
  int width;
  int height;
  Colour background;
  Colour text;
  // The place in the keyboard's tab order; only controls that can take the
  // focus use it.
  int tab_index;
};

// A window: its own design values and its controls.
struct WindowDesign {
  std::string_view name;
  std::string_view caption;
  int client_width;
  int client_height;
  Colour background;
  Colour text;
  std::span<const ControlDesign> controls;
};

}  // namespace runtime::forms
