#include "runtime/core/fp_flags.h"

#include <cfenv>

#include "runtime/core/error.h"

namespace runtime {
namespace {

constexpr int fault_flags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// The flags raised since they were last cleared, of those in fault_flags.
//
// On x86-64 the flags live in two places, the x87 status word and the SSE
// control register, and fetestexcept reads both. glibc's version stores the
// 16-bit status word and loads it back as 32 bits, a store-forwarding stall
// of about 10 ns a call, which alone would cost the summation more than its
// arithmetic. Reading the two registers straight into integer registers gives
// the same answer (the flag bits sit at the same positions in both) without it.
int raised_fault_flags() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  unsigned short x87_status;
  unsigned int sse_control;
  __asm__ volatile("fnstsw %0" : "=a"(x87_status));
  __asm__ volatile("stmxcsr %0" : "=m"(sse_control));
  return static_cast<int>((x87_status | sse_control) & fault_flags);
#else
  return std::fetestexcept(fault_flags);
#endif
}

}  // namespace

bool floating_point_fault_pending() {
  return raised_fault_flags() != 0;
}

void check_floating_point_flags() {
  if (raised_fault_flags() != 0) raise_error(ErrorKind::floating_point);
}

void clear_floating_point_flags() {
  std::feclearexcept(fault_flags);
}

}  // namespace runtime
