#include <fontconfig/fontconfig.h>

#include <clocale>
#include <cstdlib>
#include <system_error>

#include "runtime/start/font_preload.h"

namespace runtime::forms {

FontPreload::FontPreload(std::string_view platform) {
  if (!platform.empty() && platform != "xcb" && !platform.starts_with("wayland")) return;
  // Startup notification on X, and its successor on Wayland.
  if (std::getenv("DESKTOP_STARTUP_ID") != nullptr ||
      std::getenv("XDG_ACTIVATION_TOKEN") != nullptr)
    return;
  std::setlocale(LC_ALL, "");
  try {
    thread_ = std::thread([] { FcInit(); });
  } catch (const std::system_error&) {
    // Qt loads the configuration itself, at its first use.
    return;
  }
}

FontPreload::~FontPreload() {
  wait();
}

void FontPreload::wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace runtime::forms
