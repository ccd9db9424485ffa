#pragma once
// The escape-time kernel: one point's orbit until |z|^2 reaches 16 or the
// iteration limit. Both programs' variants share one inline core.
#include <cstdint>

extern int max_iter;          // the iteration limit, fixed at start-up
extern float min_step;        // cycle-test distance, set at the start of every render
// 1 when this processor's last call reached the limit. Held per processor
// (thread_local) so that tiles finished at once each carry their own;
// constinit spares every access a check for dynamic initialisation.
extern thread_local constinit uint8_t inside_hint;

// tileview: continue the orbit (zr, zi), whose iteration number is `start`
// (0 when it is c itself), for the point c = (cr, ci).
int iterate_point(double cr, double ci, double zr, double zi, int start);
// traceview: the orbit starts at z = c.
int iterate_point(double cr, double ci);

#ifdef KERNEL_COUNTERS
// Only the kernel_counted library keeps these: calls made and orbit
// iterations actually performed on this processor, for the benchmarks' figures.
extern thread_local constinit uint64_t kernel_calls, kernel_iterations;
#endif

// This processor's counts, so that a renderer can take out work it throws
// away; zeros in the kernel that does not count.
struct KernelCounts {
    uint64_t calls, iterations;
};
KernelCounts kernel_counts();
void kernel_set_counts(KernelCounts counts);
