#pragma once

#include <thread>

#include "runtime/start/session.h"

namespace runtime::start {

// Fontconfig's first initialisation, which parses the font configuration and
// maps the font caches, run on a thread of its own while Qt loads its
// platform and connects to the display; Qt's own first call to fontconfig,
// which must come after wait(), then finds the same configuration loaded.
// It is made once the program has done with the environment, right before
// Qt starts, and it sets the user's locale, as Qt would a moment later:
// fontconfig reads both, and Qt's setting of the same locale then changes
// nothing under the thread. A start that a desktop announces goes without
// it, as Qt and GTK take the announcement out of the environment while they
// connect; so does one whose thread cannot start, one on a platform other
// than X's and Wayland's, whose font database may not read fontconfig (Qt's
// minimal platform does not), and one on a system whose Qt does not use
// fontconfig.
class FontPreload {
 public:
  explicit FontPreload(const Session& session);
  FontPreload(const FontPreload&) = delete;
  FontPreload& operator=(const FontPreload&) = delete;
  ~FontPreload();

  // Waits until the configuration is loaded: where a configuration file or a
  // font stalls, this stalls as Qt's own first call would.
  void wait();

 private:
  std::thread thread_;
};

}  // namespace runtime::start
