// Formats doubles read from the input by digit pictures and compares every
// result, whole, with a reference formatter built on the exact decimal value
// of the double. A double is an integer times a power of two, so its decimal
// expansion is finite: the reference writes all of it out and rounds by
// looking at the digits, slowly and without any shortcut to get wrong.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/picture_format.h"

namespace {

// A non-negative integer in base 10^9 limbs, least significant first. Only
// what the decimal expansion needs: multiplying by a small factor and
// printing.
class BigNumber {
 public:
  explicit BigNumber(std::uint64_t value) {
    do {
      limbs_.push_back(static_cast<std::uint32_t>(value % base));
      value /= base;
    } while (value != 0);
  }

  // factor below 2^32 keeps limb * factor + carry below 2^64.
  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product % base);
      carry = product / base;
    }
    for (; carry != 0; carry /= base)
      limbs_.push_back(static_cast<std::uint32_t>(carry % base));
  }

  std::string digits() const {
    std::string text = std::to_string(limbs_.back());
    for (auto limb = limbs_.rbegin() + 1; limb != limbs_.rend(); ++limb) {
      const std::string part = std::to_string(*limb);
      text += std::string(9 - part.size(), '0') + part;
    }
    return text;
  }

 private:
  static constexpr std::uint64_t base = 1'000'000'000;
  std::vector<std::uint32_t> limbs_;
};

// The magnitude of a finite double as decimal digits, split at the point.
// The integer part has at least one digit.
struct ExactDecimal {
  std::string integer;
  std::string fraction;
};

ExactDecimal exact_decimal(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  std::uint64_t significand = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent = -1074;
  if (biased != 0) {
    significand |= std::uint64_t{1} << 52;
    exponent = biased - 1075;
  }
  // significand * 2^exponent. For a negative exponent, m / 2^k is
  // m * 5^k / 10^k, so the digits are those of m * 5^k with k after the point.
  BigNumber number(significand);
  for (int remaining = exponent; remaining > 0; remaining -= 16)
    number.multiply(remaining >= 16 ? 1u << 16 : 1u << remaining);
  for (int remaining = -exponent; remaining > 0; remaining -= 13) {
    std::uint32_t factor = 1;
    for (int i = 0; i < (remaining >= 13 ? 13 : remaining); ++i)
      factor *= 5;
    number.multiply(factor);
  }
  std::string digits = number.digits();
  const std::size_t fraction_digits = exponent < 0 ? static_cast<std::size_t>(-exponent) : 0;
  if (digits.size() <= fraction_digits) digits.insert(0, fraction_digits + 1 - digits.size(), '0');
  const std::size_t point = digits.size() - fraction_digits;
  return {digits.substr(0, point), digits.substr(point)};
}

// Rounds to places fraction digits, to nearest, an exact tie to the even
// digit. The integer part may gain a digit from the carry.
ExactDecimal rounded(ExactDecimal exact, std::size_t places) {
  if (exact.fraction.size() <= places) {
    exact.fraction.append(places - exact.fraction.size(), '0');
    return exact;
  }
  const std::string_view dropped = std::string_view(exact.fraction).substr(places);
  std::string kept = exact.integer + exact.fraction.substr(0, places);
  bool up = dropped[0] > '5';
  if (dropped[0] == '5') {
    const bool beyond_half = dropped.substr(1).find_first_not_of('0') != std::string_view::npos;
    up = beyond_half || (kept.back() - '0') % 2 == 1;
  }
  if (up) {
    std::size_t i = kept.size();
    while (i > 0 && kept[i - 1] == '9')
      kept[--i] = '0';
    if (i == 0)
      kept.insert(kept.begin(), '1');
    else
      ++kept[i - 1];
  }
  const std::size_t point = kept.size() - places;
  return {kept.substr(0, point), kept.substr(point)};
}

bool is_placeholder(char c) {
  return c == '0' || c == '#';
}

// The formatter as its header describes it, written for clarity over speed:
// each placeholder decides on its own whether it shows a digit.
std::string reference_format(double value, std::string_view picture, std::string_view separator) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";

  const std::size_t point = picture.find('.');
  const std::string_view integer_part = picture.substr(0, point);
  const std::string_view fraction_part =
      point == std::string_view::npos ? std::string_view() : picture.substr(point + 1);

  std::size_t integer_places = 0;
  std::size_t integer_always = 0;  // placeholders from the leftmost '0' to the point
  for (const char c : integer_part) {
    if (!is_placeholder(c)) continue;
    ++integer_places;
    if (c == '0' && integer_always == 0)
      integer_always = 1;
    else if (integer_always != 0)
      ++integer_always;
  }
  std::size_t fraction_places = 0;
  std::size_t fraction_always = 0;  // placeholders from the point to the rightmost '0'
  for (const char c : fraction_part) {
    if (!is_placeholder(c)) continue;
    ++fraction_places;
    if (c == '0') fraction_always = fraction_places;
  }

  const ExactDecimal number = rounded(exact_decimal(value), fraction_places);
  const std::size_t first_significant = number.integer.find_first_not_of('0');
  const std::string significant =
      first_significant == std::string::npos ? "" : number.integer.substr(first_significant);
  const std::size_t last_nonzero = number.fraction.find_last_not_of('0');
  const std::size_t fraction_shown =
      std::max(last_nonzero == std::string::npos ? 0 : last_nonzero + 1, fraction_always);
  const bool is_zero = significant.empty() && last_nonzero == std::string::npos;

  std::string text;
  if (std::signbit(value) && !is_zero) text += '-';
  const std::size_t extra =
      significant.size() > integer_places ? significant.size() - integer_places : 0;
  std::size_t place = 0;
  for (const char c : integer_part) {
    if (!is_placeholder(c)) {
      text += c;
      continue;
    }
    if (place == 0) text += significant.substr(0, extra);
    // Counted from the right: placeholder 0 takes the units digit.
    const std::size_t from_right = integer_places - 1 - place;
    if (from_right < significant.size())
      text += significant[significant.size() - 1 - from_right];
    else if (from_right < integer_always)
      text += '0';
    ++place;
  }
  if (integer_places == 0) text += significant;

  if (point == std::string_view::npos) return text;
  if (fraction_shown != 0) text += separator;
  place = 0;
  for (const char c : fraction_part) {
    if (!is_placeholder(c)) {
      text += c;
      continue;
    }
    if (place < fraction_shown) text += number.fraction[place];
    ++place;
  }
  return text;
}

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // The next sizeof(T) bytes in the machine's byte order; zeros once the
  // input runs out, so that every input describes some case.
  template <typename T>
  T take() {
    T value{};
    const std::size_t count = std::min(sizeof(T), size_ - used_);
    if (count != 0) std::memcpy(&value, data_ + used_, count);
    used_ += count;
    return value;
  }

  bool empty() const { return used_ == size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t used_ = 0;
};

double read_value(Input& input) {
  switch (input.take<std::uint8_t>() % 4) {
    case 0:
      return std::bit_cast<double>(input.take<std::uint64_t>());
    case 1: {
      // Small dyadic fractions such as 2.5 or 0.375 are exact ties at some
      // precision, which no decimal literal reaches.
      const auto whole = input.take<std::int32_t>();
      return std::ldexp(static_cast<double>(whole), -(input.take<std::uint8_t>() % 48));
    }
    case 2: {
      // Decimal fractions as a program writes them, 0.000015 or -0.77611:
      // stored a little off, so the stored value decides the rounding.
      const auto whole = input.take<std::int64_t>();
      return static_cast<double>(whole) / std::pow(10.0, input.take<std::uint8_t>() % 24);
    }
    default:
      return static_cast<double>(input.take<std::int32_t>());
  }
}

std::string read_picture(Input& input) {
  const std::uint8_t shape = input.take<std::uint8_t>();
  const std::size_t precision = input.take<std::uint8_t>() % 13;
  const std::string zeros(precision, '0');
  switch (shape % 4) {
    case 0:
      return precision == 0 ? "0" : "0." + zeros;
    case 1:
      return "00." + zeros;
    case 2:
      return "##0." + std::string(precision, '#');
    default: {
      static constexpr std::string_view pieces[] = {"0", "#", ".", "-", "(", ")",
                                                    " ", "x", ",", "%", "E", "€"};
      std::string picture;
      const std::size_t length = input.take<std::uint8_t>() % 24;
      for (std::size_t i = 0; i < length && !input.empty(); ++i)
        picture += pieces[input.take<std::uint8_t>() % std::size(pieces)];
      return picture;
    }
  }
}

std::string_view read_separator(Input& input) {
  static constexpr std::string_view separators[] = {".", ",", "٫"};
  return separators[input.take<std::uint8_t>() % std::size(separators)];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  const double value = read_value(input);
  const std::string picture = read_picture(input);
  const std::string_view separator = read_separator(input);

  const std::string expected = reference_format(value, picture, separator);
  const std::string got = runtime::format_picture(value, picture, separator);
  if (got != expected) {
    std::fprintf(stderr,
                 "picture_format_fuzzer: %.17g (%a) by \"%s\" with separator \"%.*s\"\n"
                 "  expected: \"%s\"\n  got:      \"%s\"\n",
                 value, value, picture.c_str(), static_cast<int>(separator.size()),
                 separator.data(), expected.c_str(), got.c_str());
    std::abort();
  }
  return 0;
}
