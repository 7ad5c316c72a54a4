#pragma once

#include <optional>
#include <string>

#include "runtime/start/lines.h"

// What the start needs of the system and of the screen, stated once.
namespace runtime::start {

// The line naming a resource limit too low for the start and the value it
// needs, or nothing. It runs before Qt, as Qt and the libraries under it do
// not survive a limit reached half way: GLib traps where it cannot make a
// pipe, Qt's font database lets std::bad_alloc out of code that cannot
// unwind, and fontconfig, unable to map a cache or a font, writes the folder
// down as empty in a cache that every program reads. It first caps new
// threads' stacks at 8 MiB, most systems' default, which a huge `ulimit -s`
// would otherwise give each of them.
std::optional<std::string> meet_start_limits(Language language);

// A window's largest side in the screen's pixels: X's sizes are signed 16
// bits, and Qt 6.4 and 6.8 on X clamp a larger window short of its controls.
inline constexpr int largest_window_side = 32767;

// The smallest readable caption in the screen's pixels: at 6 a lower-case
// letter of DejaVu Sans, Debian's fall-back font, keeps a pixel row for each
// stroke of "е" or "ш" and one between; at 5 they run together.
inline constexpr int smallest_readable_pixel_size = 6;

}  // namespace runtime::start
