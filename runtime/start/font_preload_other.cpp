/*
 * Does nothing: the constructor ignores its session and wait returns at once.
 */
#include "runtime/start/font_preload.h"

namespace runtime::start {

FontPreload::FontPreload(const Session&) {
}

FontPreload::~FontPreload() = default;

void FontPreload::wait() {
}

}  // namespace runtime::start
