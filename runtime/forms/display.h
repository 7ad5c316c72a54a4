#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace runtime::forms {

// Why this session cannot show a window, as one line of text, or nothing
// when it can.
//
// Qt ends the process outright when no platform it tries can reach a display,
// so the program asks before starting Qt: it tries the platforms Qt would try,
// in the same order (those named by QT_QPA_PLATFORM, or else Wayland when the
// session has one and X when DISPLAY is set), and connects to each display the
// way Qt would. An X server that takes more than ten seconds to answer counts
// as not answering, where Qt would wait for it for ever. A platform that needs
// no display, such as offscreen, is taken as available. platform_option and
// display_option are the values of Qt's -platform and -display options, which
// win over QT_QPA_PLATFORM and DISPLAY as they do for Qt; empty when not given.
std::optional<std::string> display_problem(std::string_view platform_option = {},
                                           std::string_view display_option = {});

}  // namespace runtime::forms
