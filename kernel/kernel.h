#pragma once
// The escape-time kernel: one point's orbit until |z|^2 reaches 16 or the
// iteration limit. Both programs' variants share one inline core.
#include <bit>
#include <cstdint>

// An orbit has escaped once |z| passes 4; the kernels test |z|^2 against 16.
constexpr double kernel_escape_radius = 4;
constexpr double kernel_escape_norm = kernel_escape_radius * kernel_escape_radius;
// 16.0f's bits: the kernels compare a float's bits, so that NaN and infinity
// escape too.
constexpr uint32_t kernel_escape_bits = std::bit_cast<uint32_t>(float(kernel_escape_norm));

// One orbit value, or a difference from one, in a path's own numbers.
template <class Real>
struct OrbitPoint {
    Real re, im;
};

extern int max_iter;   // the iteration limit: start-up, then + and - between renders
extern float min_step; // cycle-test distance, set at the start of every render
// 1 when this processor's last call reached the limit. Held per processor
// (thread_local) so that tiles finished at once each carry their own;
// constinit spares every access a check for dynamic initialisation.
extern thread_local constinit uint8_t inside_hint;

// Both return the iteration count at which the orbit escaped, or 0 when it
// did not escape (the limit or the cycle test ended it): 0 is inside.
// tileview: continue the orbit (zr, zi), whose iteration number is `start`
// (0 when it is c itself), for the point c = (cr, ci).
int iterate_point(double cr, double ci, double zr, double zi, int start);
// traceview: the orbit starts at z = c.
int iterate_point(double cr, double ci);

// How a call ended: it escaped, reached the limit, or the cycle test
// stopped it inside the set.
enum class KernelEnd : uint8_t { escaped, limit, cycle };

// The hint a call leaves, whichever kernel made it: 0 after an escape, 1 at
// the limit, and a cycle leaves it as the call found it.
inline uint8_t kernel_hint_after(KernelEnd end, uint8_t hint)
{
    return end == KernelEnd::escaped ? 0 : end == KernelEnd::limit ? 1 : hint;
}

// Whether a result computed with the hint `computed_with` is what a call
// entered with `hint` gives: a call with the cycle test (hint 1) that found
// no cycle holds for either hint; any other only for its own.
inline bool kernel_result_holds(KernelEnd end, uint8_t computed_with, uint8_t hint)
{
    return computed_with == hint || (computed_with == 1 && end != KernelEnd::cycle);
}

// One orbit for a batch call (iterate_points, deep_iterate_points) in the
// path's numbers: tileview's arguments (c, or its difference from the
// reference point, and the orbit, or its difference, at iteration number
// `start`) and the hint to enter with; after the batch, what the single call
// entered with that hint gives.
template <class Real>
struct Job {
    Real cr, ci, zr, zi;
    int start;
    uint8_t hint;
    KernelEnd end;
    int count;
    int blocks; // blocks of eight iterations done
};
using KernelJob = Job<double>;

// The jobs in any order, several orbits at a time in one loop (each keeps its
// own operations in its own order). Reads max_iter and min_step; leaves
// inside_hint and the counters alone.
void iterate_points(KernelJob* jobs, int count);

// The hint the next call of this processor enters with.
inline uint8_t kernel_hint() { return inside_hint; }
// Takes a job's result as this processor's next call: settles the hint as
// that call would and counts it.
void kernel_accept(const KernelJob& job);
// A job whose result is not used: counted as wasted.
void kernel_discard(const KernelJob& job);

#ifdef KERNEL_COUNTERS
// Only the kernel_counted library keeps these: calls made and orbit
// iterations actually performed on this processor, for the benchmarks' figures.
extern thread_local constinit uint64_t kernel_calls, kernel_iterations;
// Jobs of iterate_points computed but not accepted, and their iterations.
extern thread_local constinit uint64_t kernel_wasted_calls, kernel_wasted_iterations;
#endif

// This processor's counts, so that a renderer can take out work it throws
// away; zeros in the kernel that does not count.
struct KernelCounts {
    uint64_t calls, iterations;
    uint64_t wasted_calls, wasted_iterations;
};
inline KernelCounts& operator+=(KernelCounts& to, const KernelCounts& c)
{
    to.calls += c.calls;
    to.iterations += c.iterations;
    to.wasted_calls += c.wasted_calls;
    to.wasted_iterations += c.wasted_iterations;
    return to;
}
KernelCounts kernel_counts();
void kernel_set_counts(KernelCounts counts);

// Sets this processor's counts aside for a scope: inside it they start from
// zero; at its end they are back as they were, whatever was counted inside.
struct KernelCountsAside {
    KernelCounts saved = kernel_counts();
    KernelCountsAside() { kernel_set_counts({}); }
    ~KernelCountsAside() { kernel_set_counts(saved); }
    KernelCountsAside(const KernelCountsAside&) = delete;
    KernelCountsAside& operator=(const KernelCountsAside&) = delete;
};
