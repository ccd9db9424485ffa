#pragma once
// The switches between a render's paths that give the same pictures, the
// same calls counted and the same hint, for the tests and benchmarks that
// hold one path against another. One record, which tests set through a
// guard that puts it back (tests/support/paths_kept.h).
#include <cstdint>

// The deep lanes' loop (deep/wide.h): the processor's best (AVX-512, else
// AVX2, else SSE2), or one forced (a path the processor lacks falls back to
// the next narrower).
enum class DeepWidePath : uint8_t { best, narrow, avx2, avx512 };

// tileview's deep finishing (tile/deep_finish.h): every count from its own
// call in scan order, or ahead in batches; `best` batches on the lanes and
// scans in order on the 80-bit kernel, whose two lanes gain less than the
// dry runs cost.
enum class DeepFinishing : uint8_t { best, in_order, batched };

struct RenderPaths {
    // tileview finishes two orbits at a time ahead of its scan; off, every
    // count comes from its own call in scan order.
    bool interleave = true;
    // Tests only: every piece of a parallel tileview render is entered with
    // the wrong hint and finished again.
    bool mispredict = false;
    // The deep kernel's early stop on a difference repeating whole periods
    // of a settled reference (off for the tests that prove it exact).
    bool period_stop = true;
    // The deep paths' bilinear steps (off for the tests and the bench's
    // figures without them).
    bool deep_steps = true;
    // The deep view on the lanes in doubles where doubles hold; off for the
    // 80-bit kernel everywhere.
    bool wide_lanes = true;
    DeepWidePath wide_path = DeepWidePath::best;
    // The lanes' stop on a state that comes back (off for the benchmark's
    // iterations a second, on orbits that would stop at once).
    bool wide_cycle_test = true;
    // The deep kernels' stops on an attracting cycle (deep/wide_trap.h,
    // deep/trap_orbit.h): off for the tests that compare them with running
    // to the limit.
    bool wide_trap_test = true;
    DeepFinishing deep_finishing = DeepFinishing::best;
    // The rescaled lanes serve past the 80-bit range, where they replace
    // the far kernel; within it (pixel steps from 2^-16000 to 2^-400) the
    // 80-bit kernel measured faster (bench_deep --rescaled: its steps and
    // its passages near 0, which the lanes take again on 80 bits, are the
    // time), unless this is on (the tests and the benchmark).
    bool wide_rescaled_80 = false;
};
extern RenderPaths render_paths;
