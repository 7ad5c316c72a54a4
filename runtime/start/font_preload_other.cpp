#include "runtime/start/font_preload.h"

namespace runtime::forms {

FontPreload::FontPreload(const start::Session&) {
}

FontPreload::~FontPreload() = default;

void FontPreload::wait() {
}

}  // namespace runtime::forms
