#pragma once

#include <cstdint>

namespace runtime {

// The C library's power of two doubles, where the library's is good enough;
// the project's own where it is not. On Linux this is glibc's pow, which is
// correctly rounded, or within a hair of it, for every pair. MinGW's pow
// (libmingwex) is not: pow(10, 308) is three units in the last place off,
// and 1.1264876433475883 to the power -4937 about seven hundred; and a
// negative base with a fractional exponent gives NaN there without raising
// the invalid-operation flag. The Windows build therefore answers every
// whole exponent with whole_power below, and a negative base with a
// fractional exponent with NaN and the invalid-operation flag, and leaves
// only a positive base with a fractional exponent to the library. Chosen by
// the build: power_glibc.cpp or power_mingw.cpp.
double library_pow(double base, double exponent);

// base raised to a whole exponent, worked out in pairs of doubles (about 106
// bits) and rounded once: within one unit in the last place of the exact
// power, and correctly rounded unless the exact power lies within about 2^-95
// of a unit of a tie between two doubles (and within one unit where the
// result is below the smallest normal double, which is rounded twice). Any
// number to the power 0 is 1, even NaN. 0 to a negative power is an infinity
// and raises division by zero; a result beyond the doubles' range is an
// infinity and raises overflow, one below it a zero, as pow does.
double whole_power(double base, std::int64_t exponent);

}  // namespace runtime
