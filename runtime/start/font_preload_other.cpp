#include "runtime/start/font_preload.h"

namespace runtime::forms {

FontPreload::FontPreload(std::string_view /*platform*/) {
}

FontPreload::~FontPreload() = default;

void FontPreload::wait() {
}

}  // namespace runtime::forms
