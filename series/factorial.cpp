#include "series/factorial.h"

namespace series {

runtime::Variant f(const TermIndex& n) {
  const TermIndex bound = n;
  // The product is kept as an int64 and takes its kind once, at the end: the
  // narrowest that holds it, which is the kind multiplying variant by variant
  // would have widened to, since a product of factors from 1 up never shrinks.
  std::int64_t product = 1;
  for (TermIndex i{1}; i <= bound; i.increment())
    product = runtime::variant_detail::checked_multiply(product, i.value());
  return runtime::Variant::from_integer(product, runtime::Variant::Kind::int16);
}

}  // namespace series
