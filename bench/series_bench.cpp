#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "runtime/core/fp_flags.h"
#include "series/caption.h"
#include "series/factorial.h"
#include "series/summation.h"

namespace {

void BM_Summation(benchmark::State& state) {
  runtime::clear_floating_point_flags();
  const series::Factorial factorial = series::f;
  for (auto _ : state)
    benchmark::DoNotOptimize(series::sum_series(factorial));
}
BENCHMARK(BM_Summation);

// The two halves of BM_Summation, to show where its time goes beside the
// floor below. First the factorial routine alone, called as one summation
// calls it, through the same wrapper, for 1 to 6: 21 variant multiplies and
// 27 checked steps of its counter.
void BM_FactorialCalls(benchmark::State& state) {
  const series::Factorial factorial = series::f;
  for (auto _ : state) {
    for (series::TermIndex n{1}; n.value() <= 6; n.increment())
      benchmark::DoNotOptimize(factorial(n));
  }
}
BENCHMARK(BM_FactorialCalls);

// Then the summation's own steps, the sign, the square, the division, the
// conversion and the flag tests, with a routine that looks n! up instead of
// multiplying it out.
void BM_SummationOverTable(benchmark::State& state) {
  static constexpr runtime::Variant factorials[] = {
      runtime::Variant::from_int16(1),   runtime::Variant::from_int16(1),
      runtime::Variant::from_int16(2),   runtime::Variant::from_int16(6),
      runtime::Variant::from_int16(24),  runtime::Variant::from_int16(120),
      runtime::Variant::from_int16(720),
  };
  runtime::clear_floating_point_flags();
  const series::Factorial factorial = [](const series::TermIndex& n) {
    return factorials[n.value()];
  };
  for (auto _ : state)
    benchmark::DoNotOptimize(series::sum_series(factorial));
}
BENCHMARK(BM_SummationOverTable);

// A plain n!, in doubles, computed afresh for each term as f computes it.
double plain_factorial(int n) {
  double product = 1.0;
  for (int i = 1; i <= n; ++i)
    product *= i;
  return product;
}

// The same six terms with plain doubles and a plain factorial. read_flags
// runs at the summation's test points: before the first term, and after each
// addition, which is also the test before the next term.
template <typename ReadFlags>
void plain_summation(benchmark::State& state, ReadFlags read_flags) {
  for (auto _ : state) {
    double sum = 0.0;
    double last_term = 1.0;
    double sign = 1.0;
    int index = 1;
    benchmark::DoNotOptimize(last_term);
    read_flags();
    while (std::fabs(last_term) > series::tolerance) {
      sign = -sign;
      const double factorial = plain_factorial(index);
      last_term = sign / (factorial * factorial);
      sum += last_term;
      read_flags();
      ++index;
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(index);
  }
}

// No checks at all: the floor for the arithmetic alone.
void BM_RawDoubleLoop(benchmark::State& state) {
  plain_summation(state, [] {});
}
BENCHMARK(BM_RawDoubleLoop);

// The arithmetic and exactly the flag reads the summation's tests need: the
// SSE flags at every test point, and the x87 status word wherever code that
// may use it has run, which is before the first term (whatever ran before the
// summation) and after each addition (the factorial routine ran, and it may be
// anyone's). Every test point thus reads both; this is the floor for the
// checked summation.
void BM_ChecksFloor(benchmark::State& state) {
  runtime::clear_floating_point_flags();
  int faults = 0;
  plain_summation(state, [&] { faults |= runtime::raised_floating_point_faults(); });
  if (faults != 0) state.SkipWithError("a fault flag was raised");
}
BENCHMARK(BM_ChecksFloor);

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
