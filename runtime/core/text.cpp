#include "runtime/core/text.h"

#include <charconv>
#include <cstdlib>

namespace runtime {

std::string number_to_text(std::int16_t value) {
  // The sign position, then the magnitude's digits: at most 5 of them.
  char buffer[8];
  buffer[0] = value < 0 ? '-' : ' ';
  const int magnitude = std::abs(static_cast<int>(value));
  const auto end = std::to_chars(buffer + 1, buffer + sizeof buffer, magnitude).ptr;
  return std::string(buffer, end);
}

std::string join(std::string_view left, std::string_view right) {
  std::string result;
  result.reserve(left.size() + right.size());
  result.append(left);
  result.append(right);
  return result;
}

}  // namespace runtime
