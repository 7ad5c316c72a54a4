#pragma once

#include <cfenv>

namespace runtime {

// The processor's sticky floating-point exception flags that count as faults:
// invalid operation, division by zero and overflow. Underflow and inexact are
// ordinary results and are neither tested nor cleared here.
inline constexpr int floating_point_fault_flags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// The fault flags raised since they were last cleared.
//
// On x86-64 the flags live in two places, the x87 status word and the SSE
// control register, and fetestexcept reads both. glibc's version stores the
// 16-bit status word and loads it back as 32 bits, a store-forwarding stall
// of about 10 ns a call; the summation tests the flags twice a term, and the
// stall alone would cost it more than its arithmetic. Reading the two
// registers straight into integer registers gives the same answer (the flag
// bits sit at the same positions in both) without it.
inline int raised_floating_point_faults() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  unsigned short x87_status;
  unsigned int sse_control;
  __asm__ volatile("fnstsw %0" : "=a"(x87_status));
  __asm__ volatile("stmxcsr %0" : "=m"(sse_control));
  return static_cast<int>((x87_status | sse_control) & floating_point_fault_flags);
#else
  return std::fetestexcept(floating_point_fault_flags);
#endif
}

// True when any fault flag has been raised since the flags were last cleared.
inline bool floating_point_fault_pending() {
  return raised_floating_point_faults() != 0;
}

// Raises the floating-point run-time error; out of line, off the hot path.
[[noreturn]] void raise_floating_point_fault();

// Raises the floating-point run-time error when a fault flag is set.
inline void check_floating_point_flags() {
  if (raised_floating_point_faults() != 0) raise_floating_point_fault();
}

// Clears the fault flags.
void clear_floating_point_flags();

}  // namespace runtime
