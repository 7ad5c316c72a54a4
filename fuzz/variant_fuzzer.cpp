// Drives runtime::Variant through sequences of operations read from the input
// and checks every outcome against arithmetic done another way: integers are
// multiplied out exactly in 128 bits, and doubles are worked in the 113-bit
// quad format and rounded to double once, so the reference shares neither
// std::pow, nor the processor's double rounding, nor an overflow test with
// the code under test.

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

#include "runtime/core/error.h"
#include "runtime/core/variant.h"

namespace {

using runtime::ErrorKind;
using runtime::Variant;
using Kind = Variant::Kind;

__extension__ typedef __int128 int128;
__extension__ typedef __float128 quad;

constexpr int128 int64_min = std::numeric_limits<std::int64_t>::min();
constexpr int128 int64_max = std::numeric_limits<std::int64_t>::max();

// What a variant ought to hold. Integers are kept in 128 bits so that a
// product or power that leaves int64 is still known exactly.
struct Model {
  Kind kind;
  int128 integer;
  double real;
};

Model integer_model(Kind kind, int128 value) {
  return {kind, value, 0.0};
}
Model double_model(double value) {
  return {Kind::float64, 0, value};
}

// Either the value an operation must give, or the error it must raise. A
// power of a finite double is only known to within one double, because
// std::pow is not correctly rounded: approximate then allows the result next
// to value, and counts an overflow as a result of infinity, so a power whose
// reference is the largest double may overflow and one whose reference
// overflows may give the largest double.
struct Outcome {
  std::optional<Model> value;
  std::optional<ErrorKind> error;
  bool approximate = false;
};
Outcome gives(Model value) {
  return {value, std::nullopt};
}
Outcome raises(ErrorKind kind) {
  return {std::nullopt, kind};
}

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::int16:
      return "int16";
    case Kind::int32:
      return "int32";
    case Kind::int64:
      return "int64";
    case Kind::float64:
      return "double";
  }
  return "?";
}

const char* error_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::overflow:
      return "overflow";
    case ErrorKind::floating_point:
      return "floating_point";
    case ErrorKind::division_by_zero:
      return "division_by_zero";
    case ErrorKind::call_failed:
      return "call_failed";
  }
  return "?";
}

std::string int128_text(int128 value) {
  if (value == 0) return "0";
  const bool negative = value < 0;
  std::string digits;
  for (; value != 0; value /= 10) {
    const int digit = static_cast<int>(value % 10);
    digits.insert(digits.begin(), static_cast<char>('0' + (digit < 0 ? -digit : digit)));
  }
  return negative ? "-" + digits : digits;
}

std::string double_text(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g (%a)", value, value);
  return text;
}

std::string model_text(const Model& model) {
  return std::string(kind_name(model.kind)) + " " +
         (model.kind == Kind::float64 ? double_text(model.real) : int128_text(model.integer));
}

std::string outcome_text(const Outcome& outcome) {
  if (outcome.error) return std::string("raises ") + error_name(*outcome.error);
  return "gives " + model_text(*outcome.value);
}

[[noreturn]] void fail(const std::string& operation, const std::string& expected,
                       const std::string& got) {
  std::fprintf(stderr, "variant_fuzzer: %s\n  expected: %s\n  got:      %s\n", operation.c_str(),
               expected.c_str(), got.c_str());
  std::abort();
}

// What the variant reports about itself, read through visit so that the C++
// type handed to the visitor is checked against kind() as well.
template <typename Describe>
Model observe(const Variant& variant, const Describe& describe) {
  const Model seen = variant.visit([](auto value) -> Model {
    using T = decltype(value);
    if constexpr (std::is_same_v<T, double>)
      return double_model(value);
    else if constexpr (std::is_same_v<T, std::int16_t>)
      return integer_model(Kind::int16, value);
    else if constexpr (std::is_same_v<T, std::int32_t>)
      return integer_model(Kind::int32, value);
    else
      return integer_model(Kind::int64, value);
  });
  if (seen.kind != variant.kind() || variant.is_integer() != (seen.kind != Kind::float64))
    fail(describe(),
         std::string("visit, kind() and is_integer() to agree on ") + kind_name(seen.kind),
         std::string("kind() ") + kind_name(variant.kind()));
  return seen;
}

bool same_double(double left, double right) {
  if (std::isnan(left) || std::isnan(right)) return std::isnan(left) && std::isnan(right);
  return std::bit_cast<std::uint64_t>(left) == std::bit_cast<std::uint64_t>(right);
}

bool same_model(const Model& left, const Model& right) {
  if (left.kind != right.kind) return false;
  return left.kind == Kind::float64 ? same_double(left.real, right.real)
                                    : left.integer == right.integer;
}

// The narrowest integer kind that holds value and is at least as wide as
// at_least; nothing when value is beyond int64.
std::optional<Kind> integer_kind(int128 value, Kind at_least) {
  Kind kind;
  if (value >= INT16_MIN && value <= INT16_MAX)
    kind = Kind::int16;
  else if (value >= INT32_MIN && value <= INT32_MAX)
    kind = Kind::int32;
  else if (value >= int64_min && value <= int64_max)
    kind = Kind::int64;
  else
    return std::nullopt;
  return kind < at_least ? at_least : kind;
}

Outcome exact_integer(int128 value, Kind at_least) {
  const auto kind = integer_kind(value, at_least);
  if (!kind) return raises(ErrorKind::overflow);
  return gives(integer_model(*kind, value));
}

// The double nearest an int64, ties to the even neighbour, found by shifting
// the bits by hand instead of by the compiler's conversion.
double nearest_double(std::int64_t value) {
  const bool negative = value < 0;
  std::uint64_t magnitude = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                     : static_cast<std::uint64_t>(value);
  int scale = 0;
  if (magnitude >> 53 != 0) {
    scale = 11 - std::countl_zero(magnitude);
    const std::uint64_t dropped = magnitude & ((std::uint64_t{1} << scale) - 1);
    const std::uint64_t half = std::uint64_t{1} << (scale - 1);
    magnitude >>= scale;
    if (dropped > half || (dropped == half && (magnitude & 1) != 0)) ++magnitude;
  }
  const double result = std::ldexp(static_cast<double>(magnitude), scale);
  return negative ? -result : result;
}

double model_double(const Model& model) {
  return model.kind == Kind::float64 ? model.real
                                     : nearest_double(static_cast<std::int64_t>(model.integer));
}

// A quad value scaled by a separate power of two, so that powers of doubles
// can be carried far beyond the quad exponent range without losing bits.
struct ScaledQuad {
  quad mantissa;
  std::int64_t exponent;
};

constexpr quad two_to_64 = 18446744073709551616.0;

ScaledQuad normalized(ScaledQuad value) {
  // Multiplying by a power of two is exact, so this only moves bits between
  // the two fields. The mantissa stays within 2^-64..2^64.
  while (value.mantissa >= two_to_64 || value.mantissa <= -two_to_64) {
    value.mantissa /= two_to_64;
    value.exponent += 64;
  }
  while (value.mantissa != 0 && value.mantissa < 1 / two_to_64 && value.mantissa > -1 / two_to_64) {
    value.mantissa *= two_to_64;
    value.exponent -= 64;
  }
  return value;
}

ScaledQuad times(ScaledQuad left, ScaledQuad right) {
  return normalized({left.mantissa * right.mantissa, left.exponent + right.exponent});
}

// Rounds a scaled quad to double once, where the double's range puts it.
double to_double(ScaledQuad value) {
  if (value.exponent > 1100) return value.mantissa > 0 ? HUGE_VAL : -HUGE_VAL;
  if (value.exponent < -1300) return value.mantissa > 0 ? 0.0 : -0.0;
  quad scaled = value.mantissa;
  std::int64_t exponent = value.exponent;
  for (; exponent >= 16; exponent -= 16)
    scaled *= 65536;
  for (; exponent <= -16; exponent += 16)
    scaled /= 65536;
  for (; exponent > 0; --exponent)
    scaled *= 2;
  for (; exponent < 0; ++exponent)
    scaled /= 2;
  return static_cast<double>(scaled);
}

// base^exponent for a finite non-zero base. Each quad step is within 2^-113
// relative, and fifteen squarings at most double that error fifteen times, so
// the result lies within 2^-97 of the exact power: rounding it to double gives
// the correctly rounded power or, right beside a tie, its neighbour.
double reference_power(double base, std::int16_t exponent) {
  const bool negative = base < 0 && (exponent & 1) != 0;
  ScaledQuad square = normalized({static_cast<quad>(std::fabs(base)), 0});
  ScaledQuad result{1, 0};
  for (int remaining = exponent < 0 ? -exponent : exponent; remaining != 0; remaining >>= 1) {
    if ((remaining & 1) != 0) result = times(result, square);
    square = times(square, square);
  }
  if (exponent < 0) {
    result.mantissa = 1 / result.mantissa;
    result.exponent = -result.exponent;
  }
  const double magnitude = to_double(result);
  return negative ? -magnitude : magnitude;
}

// Distance in representable doubles between two doubles of the same sign,
// counting the step from the largest finite double to infinity as one.
std::uint64_t ulps_apart(double left, double right) {
  const auto ordered = [](double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    return (bits >> 63) != 0 ? ~bits + 1 : bits | (std::uint64_t{1} << 63);
  };
  const std::uint64_t a = ordered(left);
  const std::uint64_t b = ordered(right);
  return a > b ? a - b : b - a;
}

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // The next sizeof(T) bytes in the machine's byte order, or nothing once the
  // input runs out.
  template <typename T>
  std::optional<T> take() {
    if (size_ - used_ < sizeof(T)) return std::nullopt;
    T value;
    std::memcpy(&value, data_ + used_, sizeof(T));
    used_ += sizeof(T);
    return value;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t used_ = 0;
};

// A variant with what it ought to hold.
struct Slot {
  Variant variant = Variant::from_int16(0);
  Model model = integer_model(Kind::int16, 0);
};

// Runs operation and compares what it did with expected: the same kind and
// bits, or the same error kind, or for an approximate outcome a double next
// to the reference. Gives the variant it returned, if it returned one, with
// the model it is now known to match. describe names the operation for a
// report and is called only then, since most operations pass.
template <typename Describe, typename Operation>
std::optional<Slot> check(const Describe& describe, const Outcome& expected,
                          Operation&& operation) {
  std::optional<Variant> result;
  std::optional<ErrorKind> error;
  try {
    result = operation();
  } catch (const runtime::RuntimeError& raised) {
    error = raised.kind();
  }
  const bool near_reference = expected.approximate && expected.value &&
                              expected.value->kind == Kind::float64 &&
                              !std::isnan(expected.value->real);
  if (error) {
    if (expected.error == error) return std::nullopt;
    if (near_reference && *error == ErrorKind::overflow &&
        ulps_apart(expected.value->real, std::copysign(HUGE_VAL, expected.value->real)) <= 1)
      return std::nullopt;
    fail(describe(), outcome_text(expected), std::string("raises ") + error_name(*error));
  }
  const Model seen = observe(*result, describe);
  bool matches = !expected.error && expected.value && same_model(seen, *expected.value);
  if (!matches && near_reference && seen.kind == Kind::float64 && std::isfinite(seen.real) &&
      std::signbit(seen.real) == std::signbit(expected.value->real))
    matches = ulps_apart(seen.real, expected.value->real) <= 1;
  if (!matches) fail(describe(), outcome_text(expected), "gives " + model_text(seen));
  return Slot{*result, seen};
}

Outcome expected_product(const Model& left, std::int16_t right) {
  if (left.kind != Kind::float64) return exact_integer(left.integer * right, left.kind);
  // A 53-bit significand times a 16-bit integer needs at most 69 bits, so
  // the quad product is exact and the cast is the only rounding.
  const double product = static_cast<double>(static_cast<quad>(left.real) * right);
  if (std::isinf(product) && !std::isinf(left.real)) return raises(ErrorKind::overflow);
  return gives(double_model(product));
}

std::optional<int128> exact_power(int128 base, int exponent) {
  if (base == 0) return exponent == 0 ? 1 : 0;
  if (base == 1) return 1;
  if (base == -1) return exponent % 2 == 0 ? 1 : -1;
  // From |base| >= 2 the power leaves int64 within 64 factors, so this
  // plain loop stays short and every partial product fits 128 bits.
  int128 result = 1;
  for (int i = 0; i < exponent; ++i) {
    result *= base;
    if (result < int64_min || result > int64_max) return std::nullopt;
  }
  return result;
}

bool is_signalling(double nan) {
  return (std::bit_cast<std::uint64_t>(nan) & (std::uint64_t{1} << 51)) == 0;
}

Outcome expected_power(const Model& base, std::int16_t exponent) {
  if (base.kind != Kind::float64 && exponent >= 0) {
    const auto power = exact_power(base.integer, exponent);
    if (!power) return raises(ErrorKind::overflow);
    return exact_integer(*power, base.kind);
  }
  const double x = model_double(base);
  // Any number to the power 0 is 1, even a quiet NaN; a signalling NaN is the
  // one operand IEEE 754 still answers with NaN.
  if (std::isnan(x)) return gives(double_model(exponent == 0 && !is_signalling(x) ? 1.0 : x));
  if (exponent == 0) return gives(double_model(1.0));
  const bool odd = (exponent & 1) != 0;
  if (x == 0) {
    if (exponent < 0) return raises(ErrorKind::division_by_zero);
    return gives(double_model(odd ? x : 0.0));
  }
  if (std::isinf(x)) {
    const double magnitude = exponent > 0 ? HUGE_VAL : 0.0;
    return gives(double_model(odd && x < 0 ? -magnitude : magnitude));
  }
  const double power = reference_power(x, exponent);
  if (std::isinf(power)) return {double_model(power), ErrorKind::overflow, true};
  return {double_model(power), std::nullopt, true};
}

Outcome expected_quotient(const Model& dividend, const Model& divisor) {
  const double bottom = model_double(divisor);
  if (bottom == 0) return raises(ErrorKind::division_by_zero);
  const double top = model_double(dividend);
  // The quad quotient is correctly rounded to 113 bits, more than twice the
  // double's 53 plus two, so rounding it again to double cannot land on the
  // wrong side of a tie. The 64-bit long double would not be wide enough.
  const double quotient = static_cast<double>(static_cast<quad>(top) / static_cast<quad>(bottom));
  if (std::isinf(quotient) && !std::isinf(top)) return raises(ErrorKind::overflow);
  return gives(double_model(quotient));
}

// splitmix64: one input word stands for a whole run of operands.
std::uint64_t next_random(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
  z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
  return z ^ (z >> 31);
}

// Products and quotients of random doubles and integers. Coverage cannot
// guide libFuzzer towards the rare operands whose rounding goes wrong when
// it is done twice, one in a few thousand, so these come in bulk.
void sweep(std::uint64_t seed) {
  for (int i = 0; i < 64; ++i) {
    const Model x = double_model(std::bit_cast<double>(next_random(seed)));
    const Model y = double_model(std::bit_cast<double>(next_random(seed)));
    const Model n = integer_model(Kind::int64, static_cast<std::int64_t>(next_random(seed)));
    const auto factor = static_cast<std::int16_t>(next_random(seed));
    const Variant vx = Variant::from_double(x.real);
    const Variant vy = Variant::from_double(y.real);
    const Variant vn = Variant::from_int64(static_cast<std::int64_t>(n.integer));
    check([&] { return "multiply(" + model_text(x) + ", " + std::to_string(factor) + ")"; },
          expected_product(x, factor), [&] { return multiply(vx, factor); });
    check([&] { return "divide(" + model_text(x) + ", " + model_text(y) + ")"; },
          expected_quotient(x, y), [&] { return divide(vx, vy); });
    check([&] { return "divide(" + model_text(n) + ", " + model_text(y) + ")"; },
          expected_quotient(n, y), [&] { return divide(vn, vy); });
  }
}

void run(Input& input) {
  std::array<Slot, 4> slots;
  while (true) {
    const auto op = input.take<std::uint8_t>();
    const auto registers = input.take<std::uint8_t>();
    if (!op || !registers) return;
    Slot& target = slots[*registers & 3];
    // Copies, so that an operation of a slot with itself reads the old value.
    const Slot left = target;
    const Slot right = slots[(*registers >> 2) & 3];

    const auto store = [&](std::optional<Slot> result) {
      if (result) target = *result;
    };
    // A variant made from a value must hold exactly that value in that kind.
    const auto load = [&](const char* how, Variant variant, Model model) {
      store(check([&] { return std::string(how) + " of " + model_text(model); }, gives(model),
                  [&] { return variant; }));
    };

    switch (*op % 11) {
      case 0:
        if (const auto value = input.take<std::int16_t>())
          load("from_int16", Variant::from_int16(*value), integer_model(Kind::int16, *value));
        break;
      case 1:
        if (const auto value = input.take<std::int32_t>())
          load("from_int32", Variant::from_int32(*value), integer_model(Kind::int32, *value));
        break;
      case 2:
        if (const auto value = input.take<std::int64_t>())
          load("from_int64", Variant::from_int64(*value), integer_model(Kind::int64, *value));
        break;
      case 3:
        if (const auto bits = input.take<std::uint64_t>()) {
          const double value = std::bit_cast<double>(*bits);
          load("from_double", Variant::from_double(value), double_model(value));
        }
        break;
      case 4: {
        // Moderate doubles such as 3.5 or -0.046875 reach the edges of the
        // range through products and powers far more often than raw bits do.
        const auto whole = input.take<std::int16_t>();
        const auto shift = input.take<std::uint8_t>();
        if (!whole || !shift) break;
        const double value = std::ldexp(*whole, -(*shift % 64));
        load("from_double", Variant::from_double(value), double_model(value));
        break;
      }
      case 5: {
        const auto value = input.take<std::int64_t>();
        const auto kind = input.take<std::uint8_t>();
        if (!value || !kind) break;
        const Kind at_least = static_cast<Kind>(*kind % 3);
        store(check(
            [&] {
              return "from_integer(" + int128_text(*value) + ", " + kind_name(at_least) + ")";
            },
            exact_integer(*value, at_least),
            [&] { return Variant::from_integer(*value, at_least); }));
        break;
      }
      case 6:
        if (const auto factor = input.take<std::int16_t>())
          store(check(
              [&] {
                return "multiply(" + model_text(right.model) + ", " + std::to_string(*factor) + ")";
              },
              expected_product(right.model, *factor),
              [&] { return multiply(right.variant, *factor); }));
        break;
      case 7:
        if (const auto exponent = input.take<std::int16_t>())
          store(check(
              [&] {
                return "widening_power(" + model_text(right.model) + ", " +
                       std::to_string(*exponent) + ")";
              },
              expected_power(right.model, *exponent),
              [&] { return widening_power(right.variant, *exponent); }));
        break;
      case 8:
        store(check(
            [&] {
              return "divide(" + model_text(left.model) + ", " + model_text(right.model) + ")";
            },
            expected_quotient(left.model, right.model),
            [&] { return divide(left.variant, right.variant); }));
        break;
      case 9: {
        const double expected = model_double(right.model);
        const double seen = to_double(right.variant);
        if (!same_double(seen, expected))
          fail("to_double(" + model_text(right.model) + ")", double_text(expected),
               double_text(seen));
        break;
      }
      case 10:
        if (const auto seed = input.take<std::uint64_t>()) sweep(*seed);
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  run(input);
  return 0;
}
