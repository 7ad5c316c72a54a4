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
#include <string>
#include <string_view>

#include "reference/exact_decimal.h"
#include "runtime/core/picture_format.h"

namespace {

// The exact value and its rounding come from reference/exact_decimal.h, which
// the property test uses too, so the two oracles cannot drift apart; laying
// the digits out by the picture is this file's own.
using reference::Decimal;
using reference::exact_decimal;
using reference::round_half_even;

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

  const Decimal number = round_half_even(exact_decimal(value), fraction_places);
  const std::size_t first_significant = number.integer.find_first_not_of('0');
  const std::string significant =
      first_significant == std::string::npos ? "" : number.integer.substr(first_significant);
  const std::size_t last_nonzero = number.fraction.find_last_not_of('0');
  const std::size_t fraction_shown =
      std::max(last_nonzero == std::string::npos ? 0 : last_nonzero + 1, fraction_always);

  std::string text;
  if (value < 0.0) text += '-';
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
