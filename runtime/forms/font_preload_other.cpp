/*
 * Implements FontPreload with no work of its own: wait() returns at once.
 */
#include "runtime/forms/font_preload.h"

namespace runtime::forms {

FontPreload::FontPreload() = default;

FontPreload::~FontPreload() = default;

void FontPreload::wait() {
}

}  // namespace runtime::forms
