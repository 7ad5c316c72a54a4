#pragma once

#include <string>
#include <vector>

namespace runtime::forms {

// The Qt platforms that QT_QPA_PLATFORM names (or -platform, which
// run_program puts there), in order, without their options, as Qt 6.4 and
// 6.8 read it in QGuiApplication's createPlatformIntegration:
// "name:option:option;name2", empty parts passed over, case ignored, so that
// ":xcb" and "XCB" name xcb, and ":" and ";" name nothing. Empty where the
// variable is not set.
std::vector<std::string> platforms_named();

}  // namespace runtime::forms
