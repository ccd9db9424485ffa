#pragma once
// A stand-in for the escape-time kernel that answers scripted counts by
// column and records every call, for hand-made finishing scans. Jobs of a
// batch are recorded when they are accepted, as the calls they stand for.
#include <functional>
#include <vector>

struct KernelCall {
    double cr, ci, zr, zi;
    int start;
    int column;    // lround((cr - fake_x0) / fake_dx)
};

extern std::vector<KernelCall> fake_calls;
extern int fake_batched, fake_wasted;   // jobs computed in batches; not accepted
extern std::function<int(int column, int row)> fake_count;
extern double fake_x0, fake_dx, fake_y0, fake_dy;
