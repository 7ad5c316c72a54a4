#pragma once

#include <cstdint>

#include "runtime/core/error.h"

namespace runtime {

// A 16-bit signed integer whose every step is checked: stepping past 32767
// raises the overflow run-time error instead of wrapping to -32768.
class CheckedInt16 {
 public:
  constexpr CheckedInt16() = default;
  constexpr explicit CheckedInt16(std::int16_t value) : value_(value) {}

  constexpr std::int16_t value() const { return value_; }

  // Adds one; raises overflow past 32767 and leaves the value as it was.
  void increment() {
    std::int16_t next;
    if (__builtin_add_overflow(value_, std::int16_t{1}, &next)) raise_error(ErrorKind::overflow);
    value_ = next;
  }

  friend constexpr bool operator==(CheckedInt16, CheckedInt16) = default;
  friend constexpr auto operator<=>(CheckedInt16, CheckedInt16) = default;

 private:
  std::int16_t value_ = 0;
};

}  // namespace runtime
