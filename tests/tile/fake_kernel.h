#pragma once
// A stand-in for the escape-time kernel that answers scripted counts by
// column and records every call, for hand-made finishing scans. Jobs of a
// batch are recorded when they are accepted, as the calls they stand for.
// It keeps the hint as the kernel does.
#include <cstdint>
#include <functional>
#include <vector>

#include "kernel/kernel.h"

struct KernelCall {
    double cr, ci, zr, zi;
    int start;
    int column;   // lround((cr - fake_x0) / fake_dx)
    uint8_t hint; // the hint the call was entered with
};

extern std::vector<KernelCall> fake_calls;
extern int fake_batched, fake_wasted; // jobs computed in batches; not accepted
extern std::function<int(int column, int row)> fake_count;
// How a call entered with `hint` ends: escaped (with fake_count's count) by
// default; a limit or a cycle counts 0, as in the kernel.
extern std::function<KernelEnd(int column, int row, uint8_t hint)> fake_end;
extern double fake_x0, fake_dx, fake_y0, fake_dy;
