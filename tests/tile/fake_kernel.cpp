#include "tests/tile/fake_kernel.h"

#include <cmath>

#include "kernel/kernel.h"

int max_iter = 10000;
float min_step = 0;
thread_local uint8_t inside_hint = 0;

std::vector<KernelCall> fake_calls;
std::function<int(int, int)> fake_count = [](int, int) { return 1; };
double fake_x0 = 0, fake_dx = 1, fake_y0 = 0, fake_dy = 1;

int iterate_point(double cr, double ci, double zr, double zi, int start)
{
    int column = int(std::lround((cr - fake_x0) / fake_dx));
    int row = int(std::lround((ci - fake_y0) / fake_dy));
    fake_calls.push_back({cr, ci, zr, zi, start, column});
    return fake_count(column, row);
}

KernelCounts kernel_counts()
{
    return {0, 0};
}
void kernel_set_counts(KernelCounts) {}

int iterate_point(double cr, double)
{
    return iterate_point(cr, 0, 0, 0, 0);
}
