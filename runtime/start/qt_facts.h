#pragma once

#include <array>
#include <string_view>

#include "runtime/start/lines.h"

// Every fact copied from Qt's behaviour that Qt gives no way to ask, each read
// in Qt's sources and tried on the Qt of each supported release. The Qt facts
// test fails where an installed Qt is of another version, or lacks one of the
// names below in the library that reads it.
namespace runtime::start::qt_facts {

// The Qt versions the facts were checked against: Debian 12's and 13's.
inline constexpr auto checked_versions = std::to_array<std::string_view>({"6.4", "6.8"});

// The options that Qt takes out of argv, in the argument loops of
// QGuiApplicationPrivate::init (-platform to -session, -reverse, and -display,
// -geometry, -title and -icon, kept for the xcb platform), QCoreApplication
// (-qmljsdebugger), QApplicationPrivate::process_cmdline (-style, -stylesheet,
// -widgetcount) and the xcb platform (-name, -visual, -nograb, -dograb). Qt
// has no list of them to read before it starts.
inline constexpr auto options_with_value = std::to_array<std::string_view>(
    {"platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger",
     "qwindowgeometry", "qwindowicon", "qwindowtitle", "session", "style", "stylesheet", "display",
     "geometry", "title", "icon", "name", "visual"});
inline constexpr auto switches =
    std::to_array<std::string_view>({"reverse", "widgetcount", "nograb", "dograb"});

// How QGuiApplication's createPlatformIntegration chooses the platforms it
// tries, in order: the names in QT_QPA_PLATFORM ("name:option:option;name2",
// empty parts passed over, case ignored), or else Wayland where
// WAYLAND_DISPLAY is set or XDG_SESSION_TYPE is "wayland", then xcb where
// DISPLAY is set. Qt goes on to the next only where a platform fails to
// load or to connect at once.
inline constexpr std::string_view platform_variable = "QT_QPA_PLATFORM";
inline constexpr std::string_view wayland_session_variable = "XDG_SESSION_TYPE";

// The variables by which Qt scales its windows or their fonts; where none is
// set, the scale is the desktop's, as from X's Xft.dpi or a Wayland output's.
inline constexpr auto scale_variables = std::to_array<std::string_view>(
    {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI", "QT_ENABLE_HIGHDPI_SCALING",
     "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_USE_PHYSICAL_DPI"});

// How the English warnings begin after which Qt ends the process, its
// connection to the display broken: xcb's "The X11 connection broke (error
// N). Did the X11 server die?" or "...: WHY (code N)", and Wayland's "The
// Wayland connection broke. Did the Wayland compositor die?".
inline constexpr std::string_view x11_connection_broke = "The X11 connection broke";
inline constexpr std::string_view wayland_connection_broke = "The Wayland connection broke";

// Qt's platforms on which a window opens and paints but nobody can ever see
// it: "offscreen" paints into memory only; "vkkhrdisplay" shows Vulkan
// surfaces alone, and the raster window it accepts with a warning never
// reaches the display.
struct UnseenPlatform {
  std::string_view name;
  Line line;
};
inline constexpr std::array unseen_platforms{
    UnseenPlatform{.name = "offscreen", .line = lines::draws_in_memory_only},
    UnseenPlatform{.name = "vkkhrdisplay", .line = lines::shows_vulkan_only},
};

}  // namespace runtime::start::qt_facts
