#include "runtime/start/lines.h"

namespace runtime::start {

Language messages_language(std::string_view all, std::string_view messages, std::string_view lang) {
  const std::string_view locale = !all.empty() ? all : !messages.empty() ? messages : lang;
  return locale.substr(0, locale.find_first_of("_.@")) == "ru" ? Language::russian
                                                               : Language::english;
}

std::string line_in(Language language, const Line& line,
                    std::initializer_list<std::string_view> values) {
  const std::string_view text = language == Language::russian ? line.russian : line.english;
  std::string filled;
  // Every brace opens a value's place, "{N}", as the table is checked.
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '{') {
      filled += text[at];
      continue;
    }
    const auto index = static_cast<std::size_t>(text[at + 1] - '1');
    if (index < values.size()) filled += values.begin()[index];
    at += 2;
  }
  return filled;
}

}  // namespace runtime::start
