#pragma once

#include <optional>
#include <string>

#include "runtime/start/lines.h"

namespace runtime::start {

// The process's resource limits against what the program's start needs.
// Qt and the libraries under it do not survive a limit reached half way:
// GLib ends the process on a trap when it cannot make a pipe, Qt's font
// database lets std::bad_alloc out of code that cannot unwind, and
// fontconfig, unable to map its cache or to load a font, writes the folder
// down as holding no fonts, in a cache every program on the machine reads.
// So the limits are checked before Qt starts, with nothing of Qt's touched.
//
// Where a limit is too low, the reason as one line in language, naming the
// limit and the value the program needs; nothing when every limit leaves enough. A stack
// limit too small for the main thread refuses the start, but one of more
// than a thread needs does not: the threads of the process are given the
// usual size instead (see bound_thread_stacks).
std::optional<std::string> start_limits_problem(Language language);

// A stack limit sets the size of every thread's stack as well as of the main
// thread's: under `ulimit -s 1000000000` each thread would reserve a
// terabyte, and none can start. This gives the threads started from now on
// a stack of eight megabytes at the most, the size most systems give by
// default, whatever the limit.
void bound_thread_stacks();

}  // namespace runtime::start
