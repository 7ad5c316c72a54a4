#pragma once

// The exact decimal value of a double and its rounding to a number of places,
// shared by the picture formatter's property test and its fuzzer so that both
// judge the formatter by one reference. The formatter is built on the
// library's number formatting, so this works the digits out by hand with a
// small big integer instead: a double is m * 2^e, whose digits are those of
// m * 2^e when e >= 0 and of m * 5^-e shifted -e places right when e < 0.
// It is slow and takes no shortcut that could be got wrong the same way.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace reference {

// A non-negative integer in base 10^9 limbs, least significant first. It does
// only what the expansion needs: multiplying by small factors and printing.
class BigNatural {
 public:
  explicit BigNatural(std::uint64_t value) {
    do {
      limbs_.push_back(static_cast<std::uint32_t>(value % limb_base));
      value /= limb_base;
    } while (value != 0);
  }

  // A factor below 2^32 keeps limb * factor + carry below 2^64.
  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product % limb_base);
      carry = product / limb_base;
    }
    for (; carry != 0; carry /= limb_base)
      limbs_.push_back(static_cast<std::uint32_t>(carry % limb_base));
  }

  // 2^29 and 5^13 are the largest powers of their bases under 2^32 that
  // multiply() takes, so a long power goes in few passes over the limbs.
  void multiply_by_power_of_two(int count) { multiply_power(2, 1u << 29, 29, count); }
  void multiply_by_power_of_five(int count) { multiply_power(5, 1'220'703'125, 13, count); }

  // Each limb gives nine digits, leading zeros included, and only the zeros
  // that lead the whole number are dropped; a zero prints as "0".
  std::string digits() const {
    std::string text;
    text.reserve(limbs_.size() * 9);
    for (std::size_t limb = limbs_.size(); limb > 0; --limb) {
      char part[9];
      std::uint32_t rest = limbs_[limb - 1];
      for (std::size_t i = sizeof part; i > 0; --i) {
        part[i - 1] = static_cast<char>('0' + rest % 10);
        rest /= 10;
      }
      text.append(part, sizeof part);
    }
    const std::size_t first = text.find_first_not_of('0');
    return first == std::string::npos ? "0" : text.substr(first);
  }

 private:
  void multiply_power(std::uint32_t base, std::uint32_t step, int steps_per_chunk, int count) {
    for (; count >= steps_per_chunk; count -= steps_per_chunk)
      multiply(step);
    for (; count > 0; --count)
      multiply(base);
  }

  static constexpr std::uint64_t limb_base = 1'000'000'000;
  std::vector<std::uint32_t> limbs_;
};

// The magnitude of a finite double as decimal digits, split at the point. The
// integer part has at least one digit; the fraction has no trailing zeros.
struct Decimal {
  std::string integer;
  std::string fraction;
};

inline Decimal exact_decimal(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
  std::uint64_t significand = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent = -1074;
  if (biased_exponent != 0) {
    significand |= std::uint64_t{1} << 52;
    exponent = biased_exponent - 1075;
  }
  BigNatural number(significand);
  if (exponent >= 0) {
    number.multiply_by_power_of_two(exponent);
    return {number.digits(), ""};
  }
  number.multiply_by_power_of_five(-exponent);
  std::string text = number.digits();
  const std::size_t scale = static_cast<std::size_t>(-exponent);
  if (text.size() <= scale) text.insert(0, scale + 1 - text.size(), '0');
  std::string fraction = text.substr(text.size() - scale);
  fraction.erase(fraction.find_last_not_of('0') + 1);
  return {text.substr(0, text.size() - scale), fraction};
}

// Keeps `places` fraction digits, padding with zeros where the value has
// fewer, and decides by the dropped digits alone: above half rounds up, below
// rounds down, exactly half goes to the even digit. The integer part may gain
// a digit from the carry.
inline Decimal round_half_even(const Decimal& exact, std::size_t places) {
  std::string fraction = exact.fraction;
  if (fraction.size() < places) fraction.append(places - fraction.size(), '0');
  std::string kept = exact.integer + fraction.substr(0, places);
  const std::string dropped = fraction.substr(places);
  bool up = false;
  if (!dropped.empty() && dropped[0] != '5') {
    up = dropped[0] > '5';
  } else if (!dropped.empty()) {
    const bool beyond_half = dropped.find_first_not_of('0', 1) != std::string::npos;
    up = beyond_half || (kept.back() - '0') % 2 == 1;
  }
  if (up) {
    std::size_t i = kept.size();
    while (i > 0 && kept[i - 1] == '9')
      kept[--i] = '0';
    if (i == 0) {
      kept.insert(0, 1, '1');
    } else {
      ++kept[i - 1];
    }
  }
  const std::size_t integer_size = kept.size() - places;
  return {kept.substr(0, integer_size), kept.substr(integer_size)};
}

}  // namespace reference
