#pragma once

#include <array>
#include <cstddef>
#include <utility>

// The linear light of each of the 256 levels of an sRGB channel, worked out
// by the compiler, so that judging a colour's contrast reads a table rather
// than calling the mathematical library's pow, whose first call costs the
// program pages of its own.

namespace runtime::forms {

// An 8-bit level's channel as QColor keeps it, in 16 bits, and gives it, as a
// float: what redF() and its kin return for a colour made of 8-bit values.
constexpr float srgb_level_channel(std::size_t level) {
  return static_cast<float>(level * 257) / 65535.0f;
}

namespace srgb_detail {

// The functions below are for constants only; they are constexpr rather than
// consteval because clang 14 refuses a consteval call in the initializer of a
// variable template.
//
// A number as the unevaluated sum of two doubles, hi + lo, with lo no larger
// than half a unit in the last place of hi: some 106 bits of precision, so
// that a result rounds to the double exact arithmetic would round it to,
// unless it lay within some 10^-30 of halfway between two doubles. The
// error-free sum and product are Knuth's and Dekker's.
struct Wide {
  double hi;
  double lo;
};

constexpr Wide quick_two_sum(double larger, double smaller) {
  const double sum = larger + smaller;
  return {sum, smaller - (sum - larger)};
}

constexpr Wide two_sum(double a, double b) {
  const double sum = a + b;
  const double b_part = sum - a;
  return {sum, (a - (sum - b_part)) + (b - b_part)};
}

// Each factor is split into two halves of 26 bits, whose products are exact.
constexpr Wide two_product(double a, double b) {
  constexpr double splitter = 134217729.0;  // 2^27 + 1
  const double a_scaled = splitter * a;
  const double a_high = a_scaled - (a_scaled - a);
  const double a_low = a - a_high;
  const double b_scaled = splitter * b;
  const double b_high = b_scaled - (b_scaled - b);
  const double b_low = b - b_high;
  const double product = a * b;
  return {product, ((a_high * b_high - product) + a_high * b_low + a_low * b_high) + a_low * b_low};
}

constexpr Wide operator+(Wide a, Wide b) {
  Wide sum = two_sum(a.hi, b.hi);
  const Wide low = two_sum(a.lo, b.lo);
  sum.lo += low.hi;
  sum = quick_two_sum(sum.hi, sum.lo);
  sum.lo += low.lo;
  return quick_two_sum(sum.hi, sum.lo);
}

constexpr Wide operator-(Wide a) {
  return {-a.hi, -a.lo};
}

constexpr Wide operator-(Wide a, Wide b) {
  return a + -b;
}

constexpr Wide operator*(Wide a, Wide b) {
  Wide product = two_product(a.hi, b.hi);
  product.lo += a.hi * b.lo + a.lo * b.hi;
  return quick_two_sum(product.hi, product.lo);
}

// The quotient's first double, then its second from the remainder.
constexpr Wide operator/(Wide a, double b) {
  const double first = a.hi / b;
  const Wide product = two_product(first, b);
  Wide rest = two_sum(a.hi, -product.hi);
  rest.lo -= product.lo;
  rest.lo += a.lo;
  return quick_two_sum(first, (rest.hi + rest.lo) / b);
}

// Long division, one double of the quotient at a time.
constexpr Wide operator/(Wide a, Wide b) {
  const double first = a.hi / b.hi;
  Wide rest = a - b * Wide{first, 0};
  const double second = rest.hi / b.hi;
  rest = rest - b * Wide{second, 0};
  const double third = rest.hi / b.hi;
  return quick_two_sum(first, second) + Wide{third, 0};
}

constexpr double magnitude(double x) {
  return x < 0 ? -x : x;
}

// The series ends where its terms no longer reach the last bit of the sum.
constexpr double negligible = 1e-34;

// atanh(x) = x + x^3/3 + x^5/5 + ..., for |x| well below 1.
constexpr Wide atanh_series(Wide x) {
  const Wide square = x * x;
  Wide power = x;
  Wide sum = x;
  for (double divisor = 3;; divisor += 2) {
    power = power * square;
    const Wide term = power / divisor;
    sum = sum + term;
    if (magnitude(term.hi) <= negligible * magnitude(sum.hi)) return sum;
  }
}

// ln 2 = 2 atanh(1/3).
constexpr Wide twice_atanh_of_a_third() {
  const Wide half = atanh_series(Wide{1, 0} / Wide{3, 0});
  return half + half;
}
constexpr Wide ln2 = twice_atanh_of_a_third();

// ln x for x > 0: x = m 2^n with m between 1/sqrt(2) and sqrt(2), and
// ln m = 2 atanh((m - 1) / (m + 1)), where (m - 1) / (m + 1) is below 0.18.
constexpr Wide logarithm(double x) {
  double mantissa = x;
  int exponent = 0;
  while (mantissa > 1.4142135623730951) {
    mantissa /= 2;
    ++exponent;
  }
  while (mantissa < 0.7071067811865476) {
    mantissa *= 2;
    --exponent;
  }
  // mantissa - 1 is exact, mantissa lying within a factor of two of 1.
  const Wide half = atanh_series(Wide{mantissa - 1, 0} / two_sum(mantissa, 1));
  return half + half + ln2 * Wide{static_cast<double>(exponent), 0};
}

// e^x = 2^n (e^(r/256))^256 with |r| no more than ln 2 / 2, e^(r/256) from
// its Taylor series, which a few terms give in full.
constexpr double exponential(Wide x) {
  const double quotient = x.hi / ln2.hi;
  const int exponent = static_cast<int>(quotient < 0 ? quotient - 0.5 : quotient + 0.5);
  const Wide reduced = x - ln2 * Wide{static_cast<double>(exponent), 0};
  constexpr int squarings = 8;
  // Dividing by a power of two is exact.
  const Wide small{reduced.hi / (1 << squarings), reduced.lo / (1 << squarings)};
  Wide term{1, 0};
  Wide sum{1, 0};
  for (double divisor = 1;; ++divisor) {
    term = term * small / divisor;
    sum = sum + term;
    if (magnitude(term.hi) <= negligible * magnitude(sum.hi)) break;
  }
  for (int i = 0; i < squarings; ++i)
    sum = sum * sum;
  // Scaling by a power of two is exact, and so is rounding hi + lo to hi.
  double scale = 1;
  for (int i = 0; i < exponent; ++i)
    scale *= 2;
  for (int i = 0; i > exponent; --i)
    scale /= 2;
  return sum.hi * scale + sum.lo * scale;
}

// The sRGB transfer function as the contrast check writes it, for channel as
// a double: a straight line near black, a power of 2.4 above it. The power is
// of the double nearest 2.4, as pow is given it, and correctly rounded.
constexpr double linear_light(double channel) {
  if (channel <= 0.04045) return channel / 12.92;
  return exponential(Wide{2.4, 0} * logarithm((channel + 0.055) / 1.055));
}

// Each level is a constant of its own, worked out apart from the others: a
// compiler bounds the steps of one constant's evaluation, and the 256 levels
// at once would take more steps than some allow.
template <std::size_t level>
inline constexpr double linear_level = linear_light(srgb_level_channel(level));

template <std::size_t... levels>
constexpr std::array<double, sizeof...(levels)> linear_levels(std::index_sequence<levels...>) {
  return {linear_level<levels>...};
}

}  // namespace srgb_detail

// The linear light of each 8-bit sRGB level, as QColor gives the level's
// channel: from 0 for black to 1 at full strength.
inline constexpr std::array<double, 256> linear_srgb_levels =
    srgb_detail::linear_levels(std::make_index_sequence<256>{});

}  // namespace runtime::forms
