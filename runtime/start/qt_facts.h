#pragma once

#include <array>
#include <string_view>

#include "runtime/start/lines.h"

// Every fact copied from Qt that Qt gives no way to ask, read in its sources
// and tried on each Qt below. The Qt facts test fails on another Qt version,
// or where the library that reads a name lacks it.
namespace runtime::start::qt_facts {

// Debian 12's and 13's.
inline constexpr auto checked_versions = std::to_array<std::string_view>({"6.4", "6.8"});

// The options Qt takes out of argv: QGuiApplicationPrivate::init's (with
// -display, -geometry, -title and -icon for xcb), QCoreApplication's
// -qmljsdebugger, QApplicationPrivate::process_cmdline's -style, -stylesheet
// and -widgetcount, and the xcb platform's -name, -visual, -nograb, -dograb.
inline constexpr auto options_with_value = std::to_array<std::string_view>(
    {"platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger",
     "qwindowgeometry", "qwindowicon", "qwindowtitle", "session", "style", "stylesheet", "display",
     "geometry", "title", "icon", "name", "visual"});
inline constexpr auto switches =
    std::to_array<std::string_view>({"reverse", "widgetcount", "nograb", "dograb"});

// createPlatformIntegration tries the platforms in QT_QPA_PLATFORM
// ("name:option:option;name2", empty parts passed over, case ignored), or
// else Wayland where WAYLAND_DISPLAY is set or XDG_SESSION_TYPE is
// "wayland", then xcb where DISPLAY is set; the next only where one fails to
// load or to connect at once.
inline constexpr std::string_view platform_variable = "QT_QPA_PLATFORM";
inline constexpr std::string_view wayland_session_variable = "XDG_SESSION_TYPE";

// The variables that scale Qt's windows or fonts; where none is set, the
// desktop's scale holds (X's Xft.dpi, a Wayland output's).
inline constexpr auto scale_variables = std::to_array<std::string_view>(
    {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI", "QT_ENABLE_HIGHDPI_SCALING",
     "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_USE_PHYSICAL_DPI"});

// How Qt's warnings begin before it ends the process on a broken display:
// xcb's "The X11 connection broke (error N). Did the X11 server die?" or
// "...: WHY (code N)", Wayland's "The Wayland connection broke. Did the
// Wayland compositor die?".
inline constexpr std::string_view x11_connection_broke = "The X11 connection broke";
inline constexpr std::string_view wayland_connection_broke = "The Wayland connection broke";

// Platforms whose windows open and paint where nobody can see them:
// "offscreen" paints into memory; "vkkhrdisplay" shows Vulkan surfaces
// alone, and never the raster window it accepts with a warning.
struct UnseenPlatform {
  std::string_view name;
  Line line;
};
inline constexpr std::array unseen_platforms{
    UnseenPlatform{.name = "offscreen", .line = lines::draws_in_memory_only},
    UnseenPlatform{.name = "vkkhrdisplay", .line = lines::shows_vulkan_only},
};

}  // namespace runtime::start::qt_facts
