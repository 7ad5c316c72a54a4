/*
 * Turns the runtime's colour values into Qt's and back, looking up in the caller's palette
 * whatever is not a plain RGB value.
 */
#include "runtime/forms/qt/colour.h"

#include <cstdint>

namespace runtime::forms::qt {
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
  // Undefined behaviour if reached, so a new SystemColour needs a case above.
  __builtin_unreachable();
}

}  // namespace

QColor resolve(const Colour& colour, const QPalette& desktop, QPalette::ColorRole standard_role) {
  // One overload for each kind of colour; visit calls the one matching the kind held.
  struct Resolver {
    const QPalette& desktop;
    QPalette::ColorRole standard_role;
    QColor operator()(Colour::Standard) const { return desktop.color(standard_role); }
    QColor operator()(Rgb rgb) const { return qcolor_of(rgb); }
    QColor operator()(SystemColour system) const { return desktop.color(palette_role(system)); }
  };
  return colour.visit(Resolver{desktop, standard_role});
}

Rgb rgb_of(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  // Each component is 0 to 255, so the casts lose nothing.
  return {static_cast<std::uint8_t>(rgb.red()), static_cast<std::uint8_t>(rgb.green()),
          static_cast<std::uint8_t>(rgb.blue())};
}

QColor qcolor_of(Rgb colour) {
  // Alpha defaults to 255, so the result is opaque.
  return QColor(colour.red, colour.green, colour.blue);
}

}  // namespace runtime::forms::qt
