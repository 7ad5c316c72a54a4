#pragma once

namespace runtime {

// base raised to exponent, as std::pow computes it. -1 and 1 raised to a whole
// number are answered exactly by parity, without the general algorithm:
// (-1)^7 is exactly -1.0. 0 to a negative power raises division by zero, and
// an infinite result of finite operands raises overflow. A negative base with
// a fractional exponent gives NaN and sets the invalid-operation flag, for the
// caller's flag test to find.
double power(double base, double exponent);

}  // namespace runtime
