#pragma once

#include <span>
#include <string_view>

#include "runtime/forms/colour.h"

namespace runtime::forms {

// Designs measure in twips, 1440 to the inch. At the reference 96 dots per
// inch that is 15 twips to a pixel; Qt works in device-independent pixels and
// scales those to the screen, so the proportions hold at any density.
inline constexpr int twips_per_pixel = 15;

// Twips to device-independent pixels, to the nearest pixel.
constexpr int pixels_from_twips(int twips) {
  const int half = twips_per_pixel / 2;
  return (twips >= 0 ? twips + half : twips - half) / twips_per_pixel;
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
