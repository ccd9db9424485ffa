#pragma once
// The latency bound of the escape-time loop: nanoseconds per iteration of one
// dependent 80-bit z = z^2 + c chain, with the kernel's own operations.
// Benchmarks print their figures beside it.
#include <chrono>

inline double chain_latency_ns(long iterations = 40'000'000, int runs = 5)
{
    // Read through volatiles so the compiler cannot fold the chain.
    volatile double in_cr = -0.1, in_ci = 0.1;
    volatile long double sink = 0;
    double best = 1e30;
    for (int run = 0; run < runs; run++) {
        const double cr = in_cr, ci = in_ci;
        long double x = cr, y = ci;
        auto t0 = std::chrono::steady_clock::now();
        for (long k = 0; k < iterations; k += 8) {
            for (int j = 0; j < 8; j++) {
                long double t = x * y;
                x = (x + y) * (x - y) + cr;
                y = (t + t) + ci;
            }
        }
        auto t1 = std::chrono::steady_clock::now();
        sink = x + y;
        double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / double(iterations);
        if (ns < best)
            best = ns;
    }
    (void)sink;
    return best;
}
