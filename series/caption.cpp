/*
 * Formats the sum first, with the caller's decimal separator, then joins two spaces and the index
 * text to it, left to right.
 */
#include "series/caption.h"

#include "runtime/core/picture_format.h"
#include "runtime/core/text.h"

namespace series {

std::string build_caption(double running_sum, TermIndex term_index,
                          std::string_view decimal_separator) {
  const std::string sum_text = runtime::format_picture(running_sum, "00.00000", decimal_separator);
  return runtime::join(runtime::join(sum_text, "  "), runtime::number_to_text(term_index.value()));
}

}  // namespace series
