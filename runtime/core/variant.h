#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace runtime {

// A number that carries its own kind: a 16-, 32- or 64-bit integer or a double.
//
// Integer arithmetic is exact. A product that leaves its kind moves to the next
// wider integer kind (8! is the int32 40320, 20! the int64 2432902008176640000),
// and one that leaves int64 raises overflow rather than being rounded into a
// double. Doubles round as IEEE doubles do.
//
// The operations are inline: the summation calls them some thirty times a
// run, and their integer paths are a handful of instructions each.
class Variant {
 public:
  // The integer kinds come first and in order of width, so that "is an
  // integer" and "is at least as wide as" are comparisons of kinds.
  enum class Kind : std::uint8_t { int16, int32, int64, float64 };

  static constexpr Variant from_int16(std::int16_t value) { return Variant(Kind::int16, value); }
  static constexpr Variant from_int32(std::int32_t value) { return Variant(Kind::int32, value); }
  static constexpr Variant from_int64(std::int64_t value) { return Variant(Kind::int64, value); }
  static constexpr Variant from_double(double value) { return Variant(value); }

  // An exact integer in the narrowest integer kind that holds it and is at
  // least as wide as at_least: from_integer(40320, Kind::int16) is the int32
  // 40320. An at_least of float64 asks for no more than int64: the result is
  // always an integer.
  static constexpr Variant from_integer(std::int64_t value, Kind at_least) {
    // Each kind that cannot hold the value moves it one kind wider.
    const auto needed = static_cast<Kind>(!fits<std::int16_t>(value) + !fits<std::int32_t>(value));
    const Kind floor = at_least < Kind::int64 ? at_least : Kind::int64;
    return Variant(needed < floor ? floor : needed, value);
  }

  constexpr Kind kind() const { return kind_; }
  constexpr bool is_integer() const { return kind_ <= Kind::int64; }

  // Calls visitor with the value as its own C++ type.
  template <typename Visitor>
  constexpr decltype(auto) visit(Visitor&& visitor) const {
    switch (kind_) {
      case Kind::int16:
        return visitor(static_cast<std::int16_t>(integer_));
      case Kind::int32:
        return visitor(static_cast<std::int32_t>(integer_));
      case Kind::int64:
        return visitor(integer_);
      case Kind::float64:
        return visitor(float64_);
    }
    __builtin_unreachable();
  }

  // Same kind and same value: the int16 1 and the double 1.0 differ.
  friend constexpr bool operator==(const Variant& left, const Variant& right) {
    if (left.kind_ != right.kind_) return false;
    return left.is_integer() ? left.integer_ == right.integer_ : left.float64_ == right.float64_;
  }

  friend Variant multiply(const Variant& left, std::int16_t right);
  friend Variant widening_power(const Variant& base, std::int16_t exponent);
  friend double to_double(const Variant& value);

 private:
  template <typename Narrow>
  static constexpr bool fits(std::int64_t value) {
    return value >= std::numeric_limits<Narrow>::min() &&
           value <= std::numeric_limits<Narrow>::max();
  }

  constexpr Variant(Kind kind, std::int64_t value) : kind_(kind), integer_(value) {}
  constexpr explicit Variant(double value) : kind_(Kind::float64), float64_(value) {}

  Kind kind_;
  // Every integer kind is kept widened to 64 bits; the kind says how wide the
  // value is allowed to be.
  union {
    std::int64_t integer_;
    double float64_;
  };
};

namespace variant_detail {
[[noreturn]] void raise_overflow();
[[noreturn]] void raise_division_by_zero();
Variant power_of_double(double base, std::int16_t exponent);

inline std::int64_t checked_multiply(std::int64_t left, std::int64_t right) {
  std::int64_t product;
  if (__builtin_mul_overflow(left, right, &product)) raise_overflow();
  return product;
}

// A double result of finite operands must itself be finite.
inline Variant finite_double(double value) {
  if (std::isinf(value)) raise_overflow();
  return Variant::from_double(value);
}
}  // namespace variant_detail

// The value as a double; an int64 beyond 2^53 rounds to the nearest double.
inline double to_double(const Variant& value) {
  return value.is_integer() ? static_cast<double>(value.integer_) : value.float64_;
}

// Multiplies by a 16-bit integer. An integer product keeps at least the
// left operand's kind and widens as far as it needs; past int64 it raises
// overflow. A double product rounds; an infinite product of a finite double
// raises overflow, while an infinity times a number stays infinite.
inline Variant multiply(const Variant& left, std::int16_t right) {
  if (!left.is_integer()) {
    if (std::isinf(left.float64_)) return Variant::from_double(left.float64_ * right);
    return variant_detail::finite_double(left.float64_ * right);
  }
  return Variant::from_integer(variant_detail::checked_multiply(left.integer_, right), left.kind());
}

// Raises to a 16-bit integer power, widening as multiply widens: an integer
// base with an exponent of 0 or more gives the exact power in the narrowest
// integer kind at least as wide as the base's (the int16 720 squared is the
// int32 518400), and past int64 raises overflow rather than rounding. Any
// other pair gives library_pow's double (power.h), from the base as a
// double: an int64 beyond 2^53 is rounded before it is raised to a negative
// power. 0 to a negative power raises division by zero; an infinite result
// of a finite base raises overflow. checked_pow (checked_pow.h) is the power of two doubles.
inline Variant widening_power(const Variant& base, std::int16_t exponent) {
  if (!base.is_integer() || exponent < 0)
    return variant_detail::power_of_double(to_double(base), exponent);
  // Square and multiply: at most 15 squarings for a 16-bit exponent.
  std::int64_t result = 1;
  std::int64_t square = base.integer_;
  for (unsigned remaining = static_cast<unsigned>(exponent); remaining != 0; remaining >>= 1) {
    if (remaining & 1u) result = variant_detail::checked_multiply(result, square);
    if (remaining > 1) square = variant_detail::checked_multiply(square, square);
  }
  return Variant::from_integer(result, base.kind());
}

// Divides as doubles divide; the quotient is always a double. A zero divisor
// raises division by zero, and an infinite quotient of finite operands raises
// overflow.
inline Variant divide(const Variant& dividend, const Variant& divisor) {
  const double divisor_value = to_double(divisor);
  if (divisor_value == 0.0) variant_detail::raise_division_by_zero();
  const double dividend_value = to_double(dividend);
  if (std::isinf(dividend_value)) return Variant::from_double(dividend_value / divisor_value);
  return variant_detail::finite_double(dividend_value / divisor_value);
}

}  // namespace runtime
