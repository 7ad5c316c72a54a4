// Drives runtime::Variant through sequences of operations read from the input
// and checks every outcome against what reference/variant_model.h works out
// another way, in 128-bit integers and the quad format. That header says which
// of these checks guard the variant's code and which only check the platform.

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>

#include "reference/variant_model.h"
#include "runtime/core/error.h"
#include "runtime/core/variant.h"

namespace {

using reference::double_model;
using reference::exact_integer;
using reference::expected_power;
using reference::expected_product;
using reference::expected_quotient;
using reference::gives;
using reference::int128;
using reference::integer_model;
using reference::Model;
using reference::model_double;
using reference::Outcome;
using runtime::ErrorKind;
using runtime::Variant;
using Kind = Variant::Kind;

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
