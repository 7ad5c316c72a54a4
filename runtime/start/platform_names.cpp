/*
 * Cuts QT_QPA_PLATFORM at each ';' and keeps the first non-empty part of every entry, in lower
 * case.
 */
#include "runtime/start/platform_names.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace runtime::forms {

std::vector<std::string> platforms_named() {
  std::vector<std::string> platforms;
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  std::string_view rest = chosen == nullptr ? std::string_view() : std::string_view(chosen);
  while (!rest.empty()) {
    std::string_view entry = rest.substr(0, rest.find(';'));
    // The last entry has no ';' after it, so min keeps the extra 1 from passing the end.
    rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
    // For "::" the search gives npos, which min turns into the whole length; the empty name is
    // then dropped.
    entry.remove_prefix(std::min(entry.size(), entry.find_first_not_of(':')));
    std::string name(entry.substr(0, entry.find(':')));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char character) {
      return static_cast<char>(std::tolower(character));
    });
    if (!name.empty()) platforms.push_back(std::move(name));
  }
  return platforms;
}

}  // namespace runtime::forms
