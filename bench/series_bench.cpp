#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "runtime/core/fp_flags.h"
#include "series/caption.h"
#include "series/summation.h"

namespace {

void BM_Summation(benchmark::State& state) {
  runtime::clear_floating_point_flags();
  const series::Factorial factorial = series::f;
  for (auto _ : state)
    benchmark::DoNotOptimize(series::sum_series(factorial));
}
BENCHMARK(BM_Summation);

// A plain n!, in doubles, computed afresh for each term as f computes it.
double plain_factorial(int n) {
  double product = 1.0;
  for (int i = 1; i <= n; ++i)
    product *= i;
  return product;
}

// The same six terms with plain doubles, a plain factorial and no checks: the
// floor for what the checked, variant-based summation costs.
void BM_RawDoubleLoop(benchmark::State& state) {
  for (auto _ : state) {
    double sum = 0.0;
    double last_term = 1.0;
    double sign = 1.0;
    int index = 1;
    benchmark::DoNotOptimize(last_term);
    while (std::fabs(last_term) > series::tolerance) {
      sign = -sign;
      const double factorial = plain_factorial(index);
      last_term = sign / (factorial * factorial);
      sum += last_term;
      ++index;
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(index);
  }
}
BENCHMARK(BM_RawDoubleLoop);

void BM_Caption(benchmark::State& state) {
  double sum = -0.776109182;
  const series::TermIndex index{7};
  for (auto _ : state) {
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(series::build_caption(sum, index, "."));
  }
}
BENCHMARK(BM_Caption);

void BM_Snprintf(benchmark::State& state) {
  double sum = -0.776109182;
  int index = 7;
  char buffer[32];
  for (auto _ : state) {
    benchmark::DoNotOptimize(sum);
    std::snprintf(buffer, sizeof buffer, "%09.5f  %d", sum, index);
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(BM_Snprintf);

}  // namespace
