#include <cmath>

#include "runtime/core/power.h"

namespace runtime {

// glibc's pow is correctly rounded in all but the rarest cases, and raises
// the flags IEEE 754 asks for: the program's results are its results.
double library_pow(double base, double exponent) {
  return std::pow(base, exponent);
}

}  // namespace runtime
