#pragma once

namespace runtime::forms {

// The exit codes of a run, for every part of the layer that ends one. A run
// that ends as it should, the window closed or --help answered, ends with 0.

// A run that a run-time error ended, or that could not start.
inline constexpr int error_exit_code = 1;

// A command line that the program does not take.
inline constexpr int usage_exit_code = 2;

}  // namespace runtime::forms
