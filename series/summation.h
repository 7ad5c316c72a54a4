#pragma once

#include <functional>

#include "runtime/core/variant.h"
#include "series/term_index.h"

namespace series {

// The routine that gives n! for the denominators: f, or a window's own f.
using Factorial = std::function<runtime::Variant(const TermIndex&)>;

// Terms are added until the magnitude of the last one added is no longer
// greater than this.
inline constexpr double tolerance = 0.00001;

struct Summation {
  double running_sum = 0.0;
  // The index of the next term that would have been computed: one more than
  // the number of terms added.
  TermIndex term_index{1};
};

// Sums (-1)^n / (n!)^2 for n = 1, 2, 3, ... until a term's magnitude is no
// longer greater than the tolerance; that last term is already in the sum.
// A summation takes no input, so every one adds -1, 1/4, -1/36, 1/576,
// -1/14400 and 1/518400 and returns about -0.776109182 with the index 7.
//
// The processor's floating-point fault flags are tested before each term and
// after each addition, and any fault since they were last cleared ends the
// summation with the floating-point run-time error: the caller clears them
// first.
Summation sum_series(const Factorial& factorial);

}  // namespace series
