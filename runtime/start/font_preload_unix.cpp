#include <fontconfig/fontconfig.h>

#include <clocale>
#include <system_error>

#include "runtime/start/font_preload.h"

namespace runtime::start {

FontPreload::FontPreload(const Session& session) {
  // The first platform QT_QPA_PLATFORM names, where it names one; else Qt
  // chooses the session's.
  if (!session.platforms_named.empty()) {
    const std::string& platform = session.platforms_named.front();
    if (platform != "xcb" && !platform.starts_with("wayland")) return;
  }
  if (session.announced) return;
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

}  // namespace runtime::start
