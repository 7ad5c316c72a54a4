#pragma once

#include <cstdint>

namespace runtime {

// A number that carries its own kind: a 16-, 32- or 64-bit integer or a double.
//
// Integer arithmetic is exact. A product that leaves its kind moves to the next
// wider integer kind (20! still is an exact int64, 2432902008176640000), and
// one that leaves int64 raises overflow rather than being rounded into a
// double. Doubles round as IEEE doubles do.
class Variant {
 public:
  // The integer kinds come first and in order of width, so that "is an
  // integer" and "is at least as wide as" are comparisons of kinds.
  enum class Kind : std::uint8_t { int16, int32, int64, float64 };

  static constexpr Variant from_int16(std::int16_t value) { return Variant(Kind::int16, value); }
  static constexpr Variant from_int32(std::int32_t value) { return Variant(Kind::int32, value); }
  static constexpr Variant from_int64(std::int64_t value) { return Variant(Kind::int64, value); }
  static constexpr Variant from_double(double value) { return Variant(value); }

  constexpr Kind kind() const { return kind_; }
  constexpr bool is_integer() const { return kind_ <= Kind::int64; }

  // Calls visitor with the value as its own C++ type.
  template <typename Visitor>
  constexpr decltype(auto) visit(Visitor&& visitor) const {
    switch (kind_) {
      case Kind::int16: return visitor(static_cast<std::int16_t>(integer_));
      case Kind::int32: return visitor(static_cast<std::int32_t>(integer_));
      case Kind::int64: return visitor(integer_);
      case Kind::float64: return visitor(float64_);
    }
    __builtin_unreachable();
  }

  // Same kind and same value: the int16 1 and the double 1.0 differ.
  friend constexpr bool operator==(const Variant& left, const Variant& right) {
    if (left.kind_ != right.kind_) return false;
    return left.is_integer() ? left.integer_ == right.integer_ : left.float64_ == right.float64_;
  }

 private:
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

// Multiplies by a 16-bit integer. An integer product keeps at least the
// left operand's kind and widens as far as it needs; past int64 it raises
// overflow. A double product rounds; an infinite one raises overflow.
Variant multiply(const Variant& left, std::int16_t right);

// Raises to a 16-bit integer power. An integer base with an exponent of 0 or
// more gives the exact power, widened as multiply widens. Any other pair gives
// a double. 0 to a negative power raises division by zero; an infinite result
// of a finite base raises overflow.
Variant power(const Variant& base, std::int16_t exponent);

// Divides as doubles divide; the quotient is always a double. A zero divisor
// raises division by zero, and an infinite quotient of finite operands raises
// overflow.
Variant divide(const Variant& dividend, const Variant& divisor);

// The value as a double; an int64 beyond 2^53 rounds to the nearest double.
double to_double(const Variant& value);

}  // namespace runtime
