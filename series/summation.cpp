#include "series/summation.h"

#include <cmath>

#include "runtime/core/checked_pow.h"
#include "runtime/core/fp_flags.h"

namespace series {

Summation sum_series(const Factorial& factorial) {
  Summation summation;
  double last_term = 1.0;  // never added: it only lets the first test pass
  runtime::check_floating_point_flags();
  for (;;) {
    // Written as "not greater" so that an unordered comparison stops too.
    if (!(std::fabs(last_term) > tolerance)) return summation;

    const double sign =
        runtime::checked_pow(-1.0, static_cast<double>(summation.term_index.value()));
    const runtime::Variant square = runtime::widening_power(factorial(summation.term_index), 2);
    last_term = runtime::to_double(runtime::divide(runtime::Variant::from_double(sign), square));

    summation.running_sum += last_term;
    // The test after the addition is also the test before the next term:
    // between the two only the index steps, integer work that raises no
    // floating-point flag, so a second reading would find what this one found.
    runtime::check_floating_point_flags();
    summation.term_index.increment();
  }
}

}  // namespace series
