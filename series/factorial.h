#pragma once

#include "runtime/core/variant.h"
#include "series/term_index.h"

namespace series {

// n! as a numeric variant, for a term index n read once on entry. A bound of 0
// or below gives the 16-bit integer 1. Products stay exact as they widen (8!
// is the int32 40320); one too large for any integer kind (21! and above)
// raises overflow, and so would the counter stepping past 32767.
runtime::Variant f(const TermIndex& n);

}  // namespace series
