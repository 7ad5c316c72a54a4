#pragma once

namespace runtime {

// The processor's sticky floating-point exception flags that count as faults:
// invalid operation, division by zero and overflow. Underflow and inexact are
// ordinary results and are neither tested nor cleared here.

// True when any fault flag has been raised since the flags were last cleared.
bool floating_point_fault_pending();

// Raises the floating-point run-time error when a fault flag is set.
void check_floating_point_flags();

// Clears the fault flags.
void clear_floating_point_flags();

}  // namespace runtime
