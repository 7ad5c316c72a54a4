#pragma once

#include <string>
#include <string_view>

#include "series/term_index.h"

namespace series {

// The result line: the sum by the picture "00.00000", two spaces, and the
// index with its sign position. With "." the usual result reads
// "-00.77611   7": thirteen characters, three spaces before the 7.
std::string build_caption(double running_sum, TermIndex term_index,
                          std::string_view decimal_separator);

}  // namespace series
