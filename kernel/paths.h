#pragma once
// The switches between a render's paths that give the same pictures, the
// same calls counted and the same hint, for the tests and benchmarks that
// hold one path against another. One record, which tests set through a
// guard that puts it back (tests/support/paths_kept.h).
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
};
extern RenderPaths render_paths;
