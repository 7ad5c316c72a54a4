#pragma once

#include <optional>
#include <string>

#include "runtime/start/lines.h"

// What the start needs of the system and of the screen, stated once.
namespace runtime::start {

// Why the process's resource limits leave too little for the start, as one
// line naming the limit and the value the program needs, or nothing. Qt and
// the libraries under it do not survive a limit reached half way: GLib ends
// the process on a trap when it cannot make a pipe, Qt's font database lets
// std::bad_alloc out of code that cannot unwind, and fontconfig, unable to
// map its cache or load a font, writes the folder down as holding no fonts,
// in a cache every program on the machine reads. So this runs before Qt, and
// touches nothing of Qt's.
//
// A stack limit sets the size of every thread's stack as well: under
// `ulimit -s 1000000000` none could start. So this first gives the threads
// started from then on eight megabytes at the most, most systems' default.
std::optional<std::string> meet_start_limits(Language language);

// What the program takes for a window that a user can see and read: the
// caption fit keeps to it, and run_program refuses a start that falls short.
//
// The largest side of a window, in the screen's own pixels: X gives sizes in
// 16 bits, signed, and Qt 6.4 and 6.8 on X clamp every window to 32767 pixels
// a side, which would cut a larger one short of its controls.
inline constexpr int largest_window_side = 32767;

// The smallest caption, in the screen's own pixels, that a user can read: at
// 6 pixels a lower-case letter of DejaVu Sans, the font Debian falls back on,
// is 4 or 5 pixels high, with a pixel row for each stroke of "е" or "ш" and
// one between them; at 5 the strokes of "ш", "м" and "е" run together. A
// smaller font is raised to it.
inline constexpr int smallest_readable_pixel_size = 6;

}  // namespace runtime::start
