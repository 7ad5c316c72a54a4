#include "runtime/forms/colour.h"

#include <algorithm>
#include <cmath>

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

// The relative luminance of an sRGB colour, from 0 for black to 1 for white.
// Each channel's linear light comes from the sRGB transfer function: a
// straight line near black, a power of 2.4 above it.
double relative_luminance(const QColor& colour) {
  const auto linear = [](double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
         0.0722 * linear(colour.blueF());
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
