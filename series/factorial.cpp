/*
 * Builds the product upward from 1, so a bound below 1 skips the loop entirely.
 */
#include "series/factorial.h"

namespace series {

runtime::Variant f(const TermIndex& n) {
  const TermIndex bound = n;
  runtime::Variant result = runtime::Variant::from_int16(1);
  for (TermIndex i{1}; i <= bound; i.increment())
    result = runtime::multiply(result, i.value());
  return result;
}

}  // namespace series
