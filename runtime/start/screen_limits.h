#pragma once

namespace runtime::start {

// What the program takes for a window that a user can see and read, stated
// once: the caption fit keeps to it, and run_program refuses a start that
// falls short of it. Besides these, the window must be one that the display
// can make, Qt must draw it at the scale in force, and it must have been
// painted or taken by a window manager before the start stalls (see
// watch.h), or the start is refused. A window larger than its screen is
// not refused: the window manager places it, as it does any program's, and
// the user can move it.

// The largest side of a window, in the screen's own pixels, that a display
// can make. X gives sizes and coordinates in 16 bits, signed, and Qt 6.4 and
// 6.8 on X clamp every window to 32767 pixels a side, so that a window any
// larger would be cut short of its controls.
inline constexpr int largest_window_side = 32767;

// The smallest caption, in the screen's own pixels, that a user can read:
// at 6 pixels a lower-case letter of DejaVu Sans, the font Debian falls back
// on, is 4 or 5 pixels high, with a pixel row for each stroke of "е" or "ш"
// and one between them; at 5 the strokes of "ш", "м" and "е" run together.
// A caption whose font is smaller is raised to it; where a caption would not
// fit its control even at this size, the window is refused as unreadable.
inline constexpr int smallest_readable_pixel_size = 6;

}  // namespace runtime::start
