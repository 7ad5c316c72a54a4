#pragma once

#include <QColor>
#include <QPalette>
#include <cstdint>
#include <variant>

namespace runtime::forms {

// The desktop colours a design can name by index. Each is read from the
// matching role of the desktop palette when the window is made, so the window
// follows the user's colour scheme.
enum class SystemColour : std::uint8_t {
  button_highlight = 20,  // QPalette::Light
  info_text = 23,         // QPalette::ToolTipText
  info_background = 24,   // QPalette::ToolTipBase
};

// A colour as a design states it: the control's standard colour, a fixed RGB
// value or a desktop colour.
class Colour {
 public:
  struct Rgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
  };

  static constexpr Colour standard() { return Colour(Standard{}); }
  static constexpr Colour rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return Colour(Rgb{red, green, blue});
  }
  static constexpr Colour system(SystemColour colour) { return Colour(colour); }

  constexpr bool is_standard() const { return std::holds_alternative<Standard>(value_); }
  // Standard and desktop colours come from the user's colour scheme.
  constexpr bool is_from_scheme() const { return !std::holds_alternative<Rgb>(value_); }

  // The colour to paint with. A standard colour is the palette's colour for
  // standard_role, the role the control itself would paint with.
  QColor resolve(const QPalette& desktop, QPalette::ColorRole standard_role) const;

 private:
  struct Standard {};
  using Value = std::variant<Standard, Rgb, SystemColour>;

  constexpr explicit Colour(Value value) : value_(value) {}

  Value value_;
};

// The contrast ratio of two colours as the accessibility guidelines define
// it, from 1 (the same luminance) to 21 (black on white).
double contrast_ratio(const QColor& first, const QColor& second);

// The text colour for a control's standard text on background: the palette's
// text colour, unless it is hard to read there (below the 4.5 that readable
// body text needs), when black or white is taken, whichever reads better. A
// fixed background such as a pink button face must stay readable under a
// dark desktop scheme as well as a light one.
QColor readable_text_colour(const QColor& palette_text, const QColor& background);

}  // namespace runtime::forms
