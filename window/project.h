#pragma once

#include "runtime/forms/program.h"

namespace window {

// The program as run_program starts it: its names, version, icon and window.
const runtime::forms::ProjectDescription& project();

}  // namespace window
