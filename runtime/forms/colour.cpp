#include "runtime/forms/colour.h"

#include <algorithm>
#include <cmath>

namespace runtime::forms {
namespace {

// The relative luminance of an sRGB colour, from 0 for black to 1 for white.
// Each channel's linear light comes from the sRGB transfer function: a
// straight line near black, a power of 2.4 above it.
double relative_luminance(Rgb colour) {
  const auto linear = [](std::uint8_t level) {
    const double channel = level / 255.0;
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
}

constexpr double readable_contrast = 4.5;

}  // namespace

double contrast_ratio(Rgb first, Rgb second) {
  const double first_luminance = relative_luminance(first);
  const double second_luminance = relative_luminance(second);
  return (std::max(first_luminance, second_luminance) + 0.05) /
         (std::min(first_luminance, second_luminance) + 0.05);
}

Rgb readable_text_colour(Rgb scheme_text, Rgb background) {
  if (contrast_ratio(scheme_text, background) >= readable_contrast) return scheme_text;
  constexpr Rgb black{0, 0, 0};
  constexpr Rgb white{255, 255, 255};
  return contrast_ratio(black, background) >= contrast_ratio(white, background) ? black : white;
}

Rgb text_colour_to_paint(const Colour& text, Rgb resolved_text, const Colour& background,
                         Rgb resolved_background) {
  if (text.is_standard() || (text.is_from_scheme() && background.is_from_scheme()))
    return readable_text_colour(resolved_text, resolved_background);
  return resolved_text;
}

}  // namespace runtime::forms
