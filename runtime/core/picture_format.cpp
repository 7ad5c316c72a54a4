#include "runtime/core/picture_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>

namespace runtime {
namespace {

constexpr std::size_t no_separator = std::string_view::npos;

// Every double is a whole number times a power of two no smaller than 2^-1074,
// so its exact decimal expansion ends within 1074 fraction digits; fraction
// placeholders beyond that can only ever show zeros and are filled in without
// asking to_chars for them. With at most 309 integer digits (DBL_MAX) the
// digits of any finite value fit one fixed buffer on the stack, whatever the
// picture asks for.
constexpr std::size_t max_fraction_digits =
    std::numeric_limits<double>::digits - std::numeric_limits<double>::min_exponent;
constexpr std::size_t max_integer_digits = std::numeric_limits<double>::max_exponent10 + 1;
constexpr std::size_t digit_buffer_size = max_integer_digits + 1 + max_fraction_digits;

// What a single reading of the picture learns about its placeholders. The
// "always shown" counts come from the '0' placeholders: in "#0#.#0#" the
// integer part always shows its last two digits and the fraction its first
// two, because a zero is never left out between digits that are shown.
struct PictureShape {
  std::size_t integer_places = 0;
  std::size_t integer_always_shown = 0;
  std::size_t fraction_places = 0;
  std::size_t fraction_always_shown = 0;
  std::size_t separator_at = no_separator;
};

bool is_placeholder(char c) {
  return c == '0' || c == '#';
}

// Looking at bytes is safe for UTF-8 literals: '0', '#' and '.' are ASCII and
// never occur inside a multi-byte sequence.
PictureShape read_picture(std::string_view picture) {
  PictureShape shape;
  std::size_t leftmost_integer_zero = no_separator;
  for (std::size_t i = 0; i < picture.size(); ++i) {
    const char c = picture[i];
    if (shape.separator_at == no_separator) {
      if (c == '.') {
        shape.separator_at = i;
      } else if (is_placeholder(c)) {
        if (c == '0' && leftmost_integer_zero == no_separator) {
          leftmost_integer_zero = shape.integer_places;
        }
        ++shape.integer_places;
      }
    } else if (is_placeholder(c)) {
      ++shape.fraction_places;
      if (c == '0') shape.fraction_always_shown = shape.fraction_places;
    }
  }
  if (leftmost_integer_zero != no_separator) {
    shape.integer_always_shown = shape.integer_places - leftmost_integer_zero;
  }
  return shape;
}

}  // namespace

std::string format_picture(double value, std::string_view picture,
                           std::string_view decimal_separator) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";

  const PictureShape shape = read_picture(picture);

  // to_chars rounds the exact binary value, so 0.125 (exact) with two digits
  // is a tie and gives "0.12", while 0.000015 (stored a little above) with
  // five digits gives "0.00002". The sign comes from the value, not from
  // to_chars, which would write one for -0.0 as well.
  const std::size_t precision = std::min(shape.fraction_places, max_fraction_digits);
  std::array<char, digit_buffer_size> digits;
  const char* const end =
      std::to_chars(digits.data(), digits.data() + digits.size(), std::fabs(value),
                    std::chars_format::fixed, static_cast<int>(precision))
          .ptr;
  const char* const point = precision > 0 ? end - precision - 1 : end;

  // A lone "0" integer part has no significant digit; '0' placeholders put
  // the zero back where the picture wants one.
  std::string_view integer(digits.data(), static_cast<std::size_t>(point - digits.data()));
  if (integer == "0") integer = {};
  const std::string_view fraction =
      precision > 0 ? std::string_view(point + 1, precision) : std::string_view();

  const std::size_t last_nonzero = fraction.find_last_not_of('0');
  const std::size_t fraction_significant =
      last_nonzero == std::string_view::npos ? 0 : last_nonzero + 1;
  const std::size_t fraction_shown = std::max(fraction_significant, shape.fraction_always_shown);
  const std::size_t integer_shown = std::max(integer.size(), shape.integer_always_shown);
  const bool negative = value < 0.0;
  const std::size_t integer_overflow =
      integer.size() > shape.integer_places ? integer.size() - shape.integer_places : 0;

  // Each picture character gives at most one character, except that the
  // integer digits without a place and the separator come on top. The text is
  // written through a pointer into a string sized for that, then cut to what
  // was written; for the usual short pictures it never leaves the string's
  // inline storage.
  const std::size_t integer_section = std::min(shape.separator_at, picture.size());
  std::string out(1 + picture.size() + integer.size() + decimal_separator.size(), '\0');
  char* cursor = out.data();
  if (negative) *cursor++ = '-';

  // Integer placeholders are filled from the right, so each one is addressed
  // by its distance from the last: in "0-00" for 1234 the "0" before the dash
  // is place 2 and gets the "2", and the "1" that has no place goes before it.
  std::size_t place = shape.integer_places;
  for (std::size_t i = 0; i < integer_section; ++i) {
    const char c = picture[i];
    if (!is_placeholder(c)) {
      *cursor++ = c;
      continue;
    }
    if (place == shape.integer_places) {
      cursor = std::copy_n(integer.begin(), integer_overflow, cursor);
    }
    --place;
    if (place < integer.size()) {
      *cursor++ = integer[integer.size() - 1 - place];
    } else if (place < integer_shown) {
      *cursor++ = '0';
    }
  }
  if (shape.integer_places == 0) cursor = std::copy(integer.begin(), integer.end(), cursor);

  if (fraction_shown > 0) {
    cursor = std::copy(decimal_separator.begin(), decimal_separator.end(), cursor);
  }
  std::size_t fraction_seen = 0;
  for (std::size_t i = integer_section + 1; i < picture.size(); ++i) {
    const char c = picture[i];
    if (!is_placeholder(c)) {
      *cursor++ = c;
    } else {
      if (fraction_seen < fraction_shown) {
        *cursor++ = fraction_seen < fraction.size() ? fraction[fraction_seen] : '0';
      }
      ++fraction_seen;
    }
  }
  out.resize(static_cast<std::size_t>(cursor - out.data()));
  return out;
}

}  // namespace runtime
