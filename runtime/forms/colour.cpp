#include "runtime/forms/colour.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "runtime/forms/srgb_levels.h"

namespace runtime::forms {
namespace {

QPalette::ColorRole palette_role(SystemColour colour) {
  switch (colour) {
    case SystemColour::button_highlight:
      return QPalette::Light;
    case SystemColour::info_text:
      return QPalette::ToolTipText;
    case SystemColour::info_background:
      return QPalette::ToolTipBase;
  }
  __builtin_unreachable();
}

// The sRGB transfer function: a straight line near black, a power of 2.4
// above it.
double linear_light(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// A channel of 8 bits, as every colour of a design or a palette has, takes its
// linear light from the table; only a colour of finer levels works it out.
double linear_channel(std::uint16_t wide, float channel) {
  if (wide % 257 == 0) return linear_srgb_levels[wide / 257];
  return linear_light(channel);
}

// The relative luminance of an sRGB colour, from 0 for black to 1 for white.
double relative_luminance(const QColor& colour) {
  constexpr double red = 0.2126;
  constexpr double green = 0.7152;
  constexpr double blue = 0.0722;
  // Extended RGB channels may lie outside 0 to 1, and are no levels.
  if (colour.spec() == QColor::ExtendedRgb)
    return red * linear_light(colour.redF()) + green * linear_light(colour.greenF()) +
           blue * linear_light(colour.blueF());
  const QColor rgb = colour.toRgb();
  const QRgba64 wide = rgb.rgba64();
  return red * linear_channel(wide.red(), rgb.redF()) +
         green * linear_channel(wide.green(), rgb.greenF()) +
         blue * linear_channel(wide.blue(), rgb.blueF());
}

constexpr double readable_contrast = 4.5;

}  // namespace

QColor Colour::resolve(const QPalette& desktop, QPalette::ColorRole standard_role) const {
  struct Resolver {
    const QPalette& desktop;
    QPalette::ColorRole standard_role;
    QColor operator()(Standard) const { return desktop.color(standard_role); }
    QColor operator()(Rgb rgb) const { return QColor(rgb.red, rgb.green, rgb.blue); }
    QColor operator()(SystemColour colour) const { return desktop.color(palette_role(colour)); }
  };
  return std::visit(Resolver{desktop, standard_role}, value_);
}

double contrast_ratio(const QColor& first, const QColor& second) {
  const double first_luminance = relative_luminance(first);
  const double second_luminance = relative_luminance(second);
  return (std::max(first_luminance, second_luminance) + 0.05) /
         (std::min(first_luminance, second_luminance) + 0.05);
}

QColor readable_text_colour(const QColor& palette_text, const QColor& background) {
  if (contrast_ratio(palette_text, background) >= readable_contrast) return palette_text;
  const QColor black(0, 0, 0);
  const QColor white(255, 255, 255);
  return contrast_ratio(black, background) >= contrast_ratio(white, background) ? black : white;
}

}  // namespace runtime::forms
