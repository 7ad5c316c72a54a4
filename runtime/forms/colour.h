#pragma once

#include <cstdint>
#include <variant>

namespace runtime::forms {

// A colour as the screen shows it, eight bits to each sRGB channel.
struct Rgb {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;

  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

// The desktop colours a design can name, by their index in the Windows
// system colour table. Each backend reads the user's colour scheme for them
// when the window is made: the Qt backend from the matching role of the
// desktop palette, a Windows backend from GetSysColor with the index itself.
enum class SystemColour : std::uint8_t {
  button_highlight = 20,  // COLOR_BTNHIGHLIGHT; QPalette::Light
  info_text = 23,         // COLOR_INFOTEXT; QPalette::ToolTipText
  info_background = 24,   // COLOR_INFOBK; QPalette::ToolTipBase
};

// A colour as a design states it: the control's standard colour, a fixed RGB
// value or a desktop colour.
class Colour {
 public:
  // The colour the control itself would paint with, from the user's scheme.
  struct Standard {
    friend constexpr bool operator==(const Standard&, const Standard&) = default;
  };

  static constexpr Colour standard() { return Colour(Standard{}); }
  static constexpr Colour rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return Colour(Rgb{red, green, blue});
  }
  static constexpr Colour system(SystemColour colour) { return Colour(colour); }

  constexpr bool is_standard() const { return std::holds_alternative<Standard>(value_); }
  // Standard and desktop colours come from the user's colour scheme.
  constexpr bool is_from_scheme() const { return !std::holds_alternative<Rgb>(value_); }

  // Calls visitor with the colour as it is stated: a Standard, an Rgb or a
  // SystemColour. A backend resolves a colour this way, against its own
  // colour scheme.
  template <typename Visitor>
  constexpr decltype(auto) visit(Visitor&& visitor) const {
    return std::visit(static_cast<Visitor&&>(visitor), value_);
  }

 private:
  using Value = std::variant<Standard, Rgb, SystemColour>;

  constexpr explicit Colour(Value value) : value_(value) {}

  Value value_;
};

// The contrast ratio of two colours as the accessibility guidelines define
// it, from 1 (the same luminance) to 21 (black on white).
double contrast_ratio(Rgb first, Rgb second);

// The text colour for a control's standard text on background: the scheme's
// text colour, unless it is hard to read there (below the 4.5 that readable
// body text needs), when black or white is taken, whichever reads better. A
// fixed background such as a pink button face must stay readable under a
// dark desktop scheme as well as a light one.
Rgb readable_text_colour(Rgb scheme_text, Rgb background);

// The colour a control's text is painted in, given the design's colours and
// what the backend resolved them to. A colour scheme is made for its standard
// pairs, not for every pair of its colours a design can name: under a dark
// scheme, the info text on the button highlight reads at 2.4. So standard
// text, and text on a background that both come from the scheme, are made
// readable; only a pair with a fixed colour in it is kept as designed.
Rgb text_colour_to_paint(const Colour& text, Rgb resolved_text, const Colour& background,
                         Rgb resolved_background);

}  // namespace runtime::forms
