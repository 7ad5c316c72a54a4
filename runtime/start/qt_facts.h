#pragma once

#include <array>
#include <string_view>

#include "runtime/start/lines.h"

// What the program knows of Qt's behaviour that Qt gives no way to ask:
// every fact copied from Qt, in one place. Each was read in Qt's sources and
// tried on the Qt of each supported release; the Qt facts test fails where
// an installed Qt is of another version, or lacks one of the names below in
// the library that reads it.
namespace runtime::start::qt_facts {

// The Qt versions, major and minor, that the facts were checked against:
// Debian 12's Qt 6.4 and Debian 13's Qt 6.8.
inline constexpr std::array checked_versions{std::string_view("6.4"), std::string_view("6.8")};

// An option that Qt reads from the command line, which the application
// object takes out of argv.
struct Option {
  std::string_view name;
  // What its value is, as the usage would name it; empty for a switch.
  std::string_view value;
};

// The argument loops of QGuiApplicationPrivate::init (-platform to -session,
// -reverse, and -display, -geometry, -title and -icon, which it keeps for the
// xcb platform), of QCoreApplication (-qmljsdebugger), of
// QApplicationPrivate::process_cmdline (-style, -stylesheet, -widgetcount)
// and of the xcb platform (-name, -visual, -nograb, -dograb). Qt has no list
// of them to read before it starts, and --help must work without a display.
inline constexpr std::array options{
    Option{"platform", "name[:options]"},
    Option{"platformpluginpath", "path"},
    Option{"platformtheme", "name"},
    Option{"plugin", "plugin"},
    Option{"qmljsdebugger", "options"},
    Option{"qwindowgeometry", "geometry"},
    Option{"qwindowicon", "icon"},
    Option{"qwindowtitle", "title"},
    Option{"session", "id"},
    Option{"reverse", ""},
    Option{"style", "style"},
    Option{"stylesheet", "file"},
    Option{"widgetcount", ""},
    Option{"display", "display"},
    Option{"geometry", "geometry"},
    Option{"title", "title"},
    Option{"icon", "icon"},
    Option{"name", "name"},
    Option{"visual", "id"},
    Option{"nograb", ""},
    Option{"dograb", ""},
};

// How QGuiApplication's createPlatformIntegration chooses the platforms it
// tries, in order: the names in QT_QPA_PLATFORM ("name:option:option;name2",
// empty parts passed over, case ignored), or else Wayland where
// WAYLAND_DISPLAY is set or XDG_SESSION_TYPE is "wayland", then xcb where
// DISPLAY is set. Qt goes on to the next only where a platform fails to
// load or to connect at once.
inline constexpr std::string_view platform_variable = "QT_QPA_PLATFORM";
inline constexpr std::string_view wayland_session_variable = "XDG_SESSION_TYPE";

// The variables by which Qt scales its windows or their fonts; where none is
// set, the scale is the desktop's, as from X's Xft.dpi or a Wayland output's
// scale.
inline constexpr std::array scale_variables{
    std::string_view("QT_SCALE_FACTOR"),
    std::string_view("QT_SCREEN_SCALE_FACTORS"),
    std::string_view("QT_FONT_DPI"),
    std::string_view("QT_ENABLE_HIGHDPI_SCALING"),
    std::string_view("QT_SCALE_FACTOR_ROUNDING_POLICY"),
    std::string_view("QT_USE_PHYSICAL_DPI"),
};

// The warnings, in English only, after which Qt ends the process because its
// connection to the display broke: the xcb platform's "The X11 connection
// broke (error N). Did the X11 server die?" (or "The X11 connection broke:
// WHY (code N)"), and the Wayland platform's "The Wayland connection broke.
// Did the Wayland compositor die?".
inline constexpr std::string_view x11_connection_broke = "The X11 connection broke";
inline constexpr std::string_view wayland_connection_broke = "The Wayland connection broke";

// A platform of Qt's on which a window opens and paints, and which nobody
// can ever see or use, with the line that says why:
// "offscreen" paints into memory only; "vkkhrdisplay" shows Vulkan surfaces
// alone on a display of its own, and the widgets' raster window that it
// accepts with a warning never reaches it.
struct UnseenPlatform {
  std::string_view name;
  Line line;
};

inline constexpr std::array unseen_platforms{
    UnseenPlatform{.name = "offscreen", .line = lines::draws_in_memory_only},
    UnseenPlatform{.name = "vkkhrdisplay", .line = lines::shows_vulkan_only},
};

}  // namespace runtime::start::qt_facts
