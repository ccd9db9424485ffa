#pragma once
// The escape-time kernel: one point's orbit until |z|^2 reaches 16 or the
// iteration limit. Both programs' variants share one inline core.
#include <cstdint>

extern int max_iter;          // the iteration limit, fixed at start-up
extern float min_step;        // cycle-test distance, set at the start of every render
extern uint8_t inside_hint;   // 1 when the last call reached the limit

// tileview: continue the orbit (zr, zi), whose iteration number is `start`
// (0 when it is c itself), for the point c = (cr, ci).
int iterate_point(double cr, double ci, double zr, double zi, int start);
// traceview: the orbit starts at z = c.
int iterate_point(double cr, double ci);

#ifdef KERNEL_COUNTERS
// Only the kernel_counted library keeps these: calls made and orbit
// iterations actually performed, for the benchmarks' figures.
extern uint64_t kernel_calls, kernel_iterations;
#endif
