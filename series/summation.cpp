#include "series/summation.h"

#include <cmath>

#include "runtime/core/double_power.h"
#include "runtime/core/fp_flags.h"

namespace series {

Summation sum_series(const Factorial& factorial) {
  Summation run;
  double last_term = 1.0;  // never added: it only lets the first test pass
  for (;;) {
    const double magnitude = std::fabs(last_term);
    runtime::check_floating_point_flags();
    // Written as "not greater" so that an unordered comparison stops too.
    if (!(magnitude > tolerance)) return run;

    const double sign = runtime::power(-1.0, static_cast<double>(run.term_index.value()));
    const runtime::Variant square = runtime::power(factorial(run.term_index), 2);
    last_term = runtime::to_double(runtime::divide(runtime::Variant::from_double(sign), square));

    run.running_sum += last_term;
    runtime::check_floating_point_flags();
    run.term_index.increment();
  }
}

}  // namespace series
