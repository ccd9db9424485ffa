#pragma once
// The render paths as they were when a test began, put back when it ends,
// also when an ASSERT ends it early.
#include "kernel/paths.h"

struct PathsKept {
    RenderPaths saved = render_paths;
    ~PathsKept() { render_paths = saved; }
};
