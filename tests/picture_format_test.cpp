/*
 * Checks format_picture in two ways. Tables of hand-written cases, run through expect_all, fix the
 * rules for placeholders, literals, signs and rounding. Then whole families of pictures made by
 * picture_of are compared with texts built independently from a value's exact decimal expansion,
 * over extreme magnitudes and over 100,000 pseudo-random draws. The reference arithmetic behind
 * those texts has a test of its own, so a mismatch can be traced to one side or the other.
 */
#include "runtime/core/picture_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "reference/exact_decimal.h"

namespace {

using reference::Decimal;
using reference::exact_decimal;
using reference::round_half_even;
using runtime::format_picture;

// The views own nothing. The rows below point them at string literals, which live for the whole
// run; text from a temporary string would dangle.
struct Case {
  double value;
  std::string_view picture;
  std::string_view separator;
  std::string_view expected;
};

// %a shows the exact double in a failure, which %g would hide.
std::string describe(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g (%a)", value, value);
  return text;
}

// Every row shares one source line in a failure, so the message names the value, picture and
// separator. A failed row does not stop the rest.
void expect_all(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(format_picture(c.value, c.picture, c.separator), c.expected)
        << describe(c.value) << " by \"" << c.picture << "\" with \"" << c.separator << "\"";
  }
}

// The next double down, the smallest step there is, so a test can sit directly beside a rounding
// boundary.
double below(double x) {
  return std::nextafter(x, -std::numeric_limits<double>::infinity());
}
double above(double x) {
  return std::nextafter(x, std::numeric_limits<double>::infinity());
}

// Zeros set a minimum width and never cut the integer part: 5 becomes 05, but 123 stays whole
// under two zeros. The separator argument replaces the picture's point and may take several bytes.
TEST(PictureFormat, ZeroPlaceholdersPadAndKeepEveryIntegerDigit) {
  expect_all({
      {0.0, "00.00000", ".", "00.00000"},
      {5.0, "00.00000", ".", "05.00000"},
      {123.456789, "00.00000", ".", "123.45679"},
      {-0.7761092, "00.00000", ".", "-00.77611"},
      {-0.7761092, "00.00000", ",", "-00,77611"},
      {-0.7761092, "00.00000", "٫", "-00٫77611"},
      {42.0, "0", ".", "42"},
      {0.25, "0", ".", "0"},
      {7.0, "000.0", ".", "007.0"},
      {7.0, "0.", ".", "7"},
  });
}

// Pairs of neighbouring doubles on either side of a rounding boundary; the
// boundary itself is never a double here, so each must go its own way.
TEST(PictureFormat, RoundsFromTheExactBinaryValue) {
  // Carries are covered too: 9.999995 grows a digit to become 10.00000, and 0.9995 under "#.###"
  // becomes 1, whose fraction of zeros then disappears together with the separator.
  expect_all({
      {0.000015, "00.00000", ".", "00.00002"},
      {below(0.000015), "00.00000", ".", "00.00001"},
      {9.999995, "00.00000", ".", "10.00000"},
      {below(9.999995), "00.00000", ".", "09.99999"},
      {99.5, "0", ".", "100"},
      {below(99.5), "0", ".", "99"},
      {0.9995, "#.###", ".", "1"},
      {below(0.9995), "#.###", ".", ".999"},
  });
}

// These halves are exact in binary. 0.125 lies midway between 0.12 and 0.13 and goes to the even
// 2, while the next double above it is past the middle and gives 0.13.
TEST(PictureFormat, ExactTiesGoToTheEvenDigit) {
  expect_all({
      {0.125, "0.00", ".", "0.12"},
      {above(0.125), "0.00", ".", "0.13"},
      {0.375, "0.00", ".", "0.38"},
      {below(0.375), "0.00", ".", "0.37"},
      {2.5, "0", ".", "2"},
      {above(2.5), "0", ".", "3"},
      {3.5, "0", ".", "4"},
      {below(3.5), "0", ".", "3"},
      {0.5, "0", ".", "0"},
      {1234.5, "00", ".", "1234"},
      {-2.5, "0", ".", "-2"},
      {9.5, "0", ".", "10"},
  });
}

// A negative value keeps its minus even where its digits round to zero;
// negative zero has no negative value and shows none.
TEST(PictureFormat, MinusLeadsEveryNegativeValue) {
  // The sign comes from the value, not from the digits shown, so -0.001 under "#.##" leaves a lone
  // minus. It also goes ahead of leading literals, as in -(012).
  expect_all({
      {-0.000001, "00.00000", ".", "-00.00000"},
      {-0.0, "00.00000", ".", "00.00000"},
      {-std::numeric_limits<double>::denorm_min(), "00.00000", ".", "-00.00000"},
      {-0.0000049, "00.00000", ".", "-00.00000"},
      {-0.000005, "00.00000", ".", "-00.00001"},
      {-0.5, "0", ".", "-0"},
      {-0.0, "0", ".", "0"},
      {-0.5, "#.##", ".", "-.5"},
      {-0.001, "#.##", ".", "-"},
      {-0.0, "#.##", ".", ""},
      {-12.0, "(000)", ".", "-(012)"},
      {-5.0, "x00", ".", "-x05"},
  });
}

TEST(PictureFormat, LiteralsStayInTheirPlaces) {
  // Digits fill the placeholders from the right, and surplus ones go in at the first placeholder:
  // 12345 by "0-00" gives 123-45. In "##-##" the unused places vanish but the literal stays, so
  // the dash in -5 is no sign. Only the first point is the separator; later ones are literals.
  // Without placeholders a nonzero number follows the text.
  expect_all({
      {12.0, "(000)", ".", "(012)"},
      {1234.0, "0-00", ".", "12-34"},
      {12345.0, "0-00", ".", "123-45"},
      {5.0, "00-00", ".", "00-05"},
      {5.0, "##-##", ".", "-5"},
      {123.0, "x0", ".", "x123"},
      {3.14159, "Total: 0.00 €", ".", "Total: 3.14 €"},
      {1.26, "0.0.0", ".", "1.2.6"},
      {1.26, "0.0 0", "::", "1::2 6"},
      {12.5, ".00", ".", "12.50"},
      {0.5, "a.00", ".", "a.50"},
      {12.0, "abc", ".", "abc12"},
      {0.0, "abc", ".", "abc"},
      {12.0, "", ".", "12"},
  });
}

TEST(PictureFormat, HashShowsOnlySignificantDigits) {
  // A '#' counts as a zero once a '0' stands further from the point on the integer side, or
  // further right in the fraction: "#0#" shows 5 as 05, and "0.#0" shows 0.5 as 0.50.
  expect_all({
      {0.5, "#.##", ".", ".5"},
      {5.0, "#.##", ".", "5"},
      {0.0, "#.##", ".", ""},
      {0.0, "#0.##", ".", "0"},
      {1.25, "#.##", ".", "1.25"},
      {1.2, "#.##", ",", "1,2"},
      {1.004, "#.##", ".", "1"},
      {0.5, "0.#0", ".", "0.50"},
      {0.5, "0.0#", ".", "0.5"},
      {5.0, "#0#", ".", "05"},
      {5.0, "0##", ".", "005"},
      {123.0, "#", ".", "123"},
      {0.0, "##", ".", ""},
      {0.05, "#.#0#", ".", ".05"},
      {0.001, "#.0##", ".", ".001"},
      {0.0004, "#.0##", ".", ".0"},
  });
}

// Literals are dropped along with the placeholders. Infinity keeps its sign, NaN loses it.
TEST(PictureFormat, NonFiniteValuesIgnoreThePicture) {
  constexpr double infinity = std::numeric_limits<double>::infinity();
  expect_all({
      {std::numeric_limits<double>::quiet_NaN(), "00.00", ".", "NaN"},
      {-std::numeric_limits<double>::quiet_NaN(), "(0)", ".", "NaN"},
      {infinity, "00.00", ".", "Infinity"},
      {-infinity, "(#)", ",", "-Infinity"},
  });
}

// The expected text for "00" followed by `places` zeros after a separator.
std::string expected_by_zeros(double value, std::size_t places, std::string_view separator) {
  // The expansion holds the magnitude only, so the sign is added from the value; negative zero is
  // not below 0.0 and gets none. The rounded fraction has exactly the places asked for, so only
  // the integer part needs padding.
  const Decimal rounded = round_half_even(exact_decimal(value), places);
  std::string text = value < 0.0 ? "-" : "";
  if (rounded.integer.size() < 2) text.append(2 - rounded.integer.size(), '0');
  text += rounded.integer;
  if (places > 0) text.append(separator).append(rounded.fraction);
  return text;
}

// The expected text for "#" followed by `places` '#' after a separator.
std::string expected_by_hashes(double value, std::size_t places, std::string_view separator) {
  const Decimal rounded = round_half_even(exact_decimal(value), places);
  std::string text = value < 0.0 ? "-" : "";
  if (rounded.integer != "0") text += rounded.integer;
  // The search finds nothing both in an empty fraction and in one of zeros alone, and either way
  // the separator is left out. For 0.5 at two places the fraction "50" is cut after index 0,
  // giving ".5".
  const std::size_t last = rounded.fraction.find_last_not_of('0');
  if (last != std::string::npos) text.append(separator).append(rounded.fraction, 0, last + 1);
  return text;
}

std::string picture_of(char placeholder, std::size_t integer_places, std::size_t places) {
  std::string picture(integer_places, placeholder);
  // The picture always has a point, whatever separator the result will use; with no places it has
  // none, so ('0', 2, 0) gives "00".
  if (places > 0) picture.append(".").append(places, placeholder);
  return picture;
}

TEST(ExactDecimalReference, ExpandsKnownDoubles) {
  EXPECT_EQ(exact_decimal(0.1).fraction, "1000000000000000055511151231257827021181583404541015625");
  EXPECT_EQ(exact_decimal(0.1).integer, "0");
  EXPECT_EQ(exact_decimal(std::ldexp(1.0, 70)).integer, "1180591620717411303424");
  EXPECT_EQ(exact_decimal(-1.5).integer + "." + exact_decimal(-1.5).fraction, "1.5");
  EXPECT_EQ(round_half_even({"0", "125"}, 2).fraction, "12");
  EXPECT_EQ(round_half_even({"0", "375"}, 2).fraction, "38");
  EXPECT_EQ(round_half_even({"0", "1250001"}, 2).fraction, "13");
  // The carry out of the fraction has to lengthen the integer part: 99.96 at one place is 100.0.
  EXPECT_EQ(round_half_even({"99", "96"}, 1).integer, "100");
}

// Every digit of the largest and smallest magnitudes, and more fraction
// places than any double has digits for, which the buffer must take.
TEST(PictureFormat, HugeValuesAndPrecisionsKeepEveryDigit) {
  const double smallest = std::numeric_limits<double>::denorm_min();
  const double largest = std::numeric_limits<double>::max();
  for (const double value : {1e308, -largest, smallest, -smallest, 1e-300, 123.456789}) {
    // The smallest double is 2^-1074, whose last digit is at place 1074. At 1100 places 26 zeros
    // must follow it, and at 2 it rounds away.
    for (const std::size_t places : {std::size_t{2}, std::size_t{1074}, std::size_t{1100}}) {
      EXPECT_EQ(format_picture(value, picture_of('0', 2, places), ","),
                expected_by_zeros(value, places, ","))
          << describe(value) << " with " << places << " places";
      EXPECT_EQ(format_picture(value, picture_of('#', 1, places), ","),
                expected_by_hashes(value, places, ","))
          << describe(value) << " with " << places << " places";
    }
  }
  EXPECT_EQ(format_picture(1e308, "0", ".").size(), 309u);
}

// Draws doubles of every kind the rounding must get right: ordinary values of
// many magnitudes, exact ties at the drawn precision (an odd multiple of
// 2^-(places+1) is one) and their neighbours, and arbitrary bit patterns that
// reach the extremes of the exponent range.
double draw(std::mt19937_64& random, std::size_t places) {
  const double sign = random() % 2 == 0 ? 1.0 : -1.0;
  // Three of the eight outcomes pick the special kinds, the other five an ordinary value.
  switch (random() % 8) {
    case 0: {
      // The remainder is taken before the doubling, so the multiplier is odd and below 2^31, which
      // a double holds exactly. With two places the multiplier 1 gives 2^-3, or 0.125, a tie.
      const double tie = std::ldexp(static_cast<double>(random() % (1u << 30) * 2 + 1),
                                    -static_cast<int>(places) - 1);
      return sign * tie;
    }
    case 1: {
      const double tie = std::ldexp(static_cast<double>(random() % (1u << 20) * 2 + 1),
                                    -static_cast<int>(places) - 1);
      return sign * (random() % 2 == 0 ? below(tie) : above(tie));
    }
    case 2: {
      double value;
      // One exponent pattern in 2048 encodes infinities and NaNs, which the reference expansion is
      // not meant for, so those are drawn again.
      do {
        value = std::bit_cast<double>(random());
      } while (!std::isfinite(value));
      return value;
    }
    default: {
      // The shift leaves 53 random bits, scaled to a fraction below 1. The exponent then runs from
      // -45 to 54.
      const double mantissa = 1.0 + std::ldexp(static_cast<double>(random() >> 11), -53);
      const int exponent = static_cast<int>(random() % 100) - 45;
      return sign * std::ldexp(mantissa, exponent);
    }
  }
}

TEST(PictureFormat, MatchesExactDecimalRoundingOnRandomDoubles) {
  // The seed is fixed and the generator's output is set by the standard, so a failure repeats.
  // Remainders are used instead of the library's distributions, whose results differ between
  // implementations.
  std::mt19937_64 random(20240611);
  constexpr std::string_view kSeparators[] = {".", ",", "٫"};
  for (int n = 0; n < 100'000; ++n) {
    const std::size_t places = random() % 9;
    const double value = draw(random, places);
    const std::string_view separator = kSeparators[random() % 3];
    // Stops at the first mismatch rather than flooding the log from 100,000 rounds.
    ASSERT_EQ(format_picture(value, picture_of('0', 2, places), separator),
              expected_by_zeros(value, places, separator))
        << describe(value) << " with " << places << " places";
    ASSERT_EQ(format_picture(value, picture_of('#', 1, places), separator),
              expected_by_hashes(value, places, separator))
        << describe(value) << " with " << places << " places";
  }
}

}  // namespace
