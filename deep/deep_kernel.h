#pragma once
// The escape-time kernel past doubles: a point c = C + dc is iterated as the
// difference d = z - Z_m from the reference orbit, in 80 bits, with rebasing
// (when |Z_m + d| < |d|, or the reference ends, d becomes the full value z and
// m starts again at 0). Blocks of eight, the escape test on |z|^2, the
// overshoot correction and the count are the shallow kernel's, on the full
// value z, so a count means the same at any depth. Reads max_iter and
// deep_reference; reads and writes inside_hint as the shallow kernel does.
#include <cstdint>

#include "kernel/kernel.h"

// Both return what iterate_point returns: the count of the escape, 0 for an
// orbit that did not escape.
// traceview: the orbit of C + dc from z = c (d = dc at m = 1).
int deep_iterate_point(long double dcr, long double dci);
// tileview: continue the orbit whose difference at iteration number `start`
// (its reference index, below deep_reference_length) is (dzr, dzi); start 0
// means the orbit point is c itself (at m = 1), as in the shallow kernel.
int deep_iterate_point(long double dcr, long double dci, long double dzr, long double dzi, int start);

// One tileview orbit for deep_iterate_points: the arguments of the call
// above (dc, and the difference at `start`) and the hint to enter with. A
// deep count does not depend on the hint, only the work.
using DeepJob = Job<long double>;

// The jobs in any order, each as its own call would run it (a batch kernel
// of several orbits at a time fits behind this call). Reads max_iter and the
// reference; leaves inside_hint and the counters alone.
void deep_iterate_points(DeepJob* jobs, int count);
// Takes a job's result as this processor's next call: settles the hint as
// that call would and counts it.
void deep_accept(const DeepJob& job);

#ifdef KERNEL_COUNTERS
// The counting build's figures of the deep kernel: calls, iterations (the
// blocks a call jumped over inside the set included), rebases.
extern thread_local constinit uint64_t deep_calls, deep_iterations, deep_rebases;
#endif
