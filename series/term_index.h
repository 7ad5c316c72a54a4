#pragma once

#include "runtime/core/checked_int16.h"

namespace series {

// The term index of the series: 16-bit, checked at every step.
using TermIndex = runtime::CheckedInt16;

}  // namespace series
