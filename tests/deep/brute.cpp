// Brute force in MPFR, on every processor of the host (the tests' own).
#include "tests/deep/brute.h"

#include <bit>
#include <cstdint>
#include <cstdlib>

#include "kernel/kernel.h"
#include "kernel/kernel_core.h"
#include "view/deep_view.h"

// Computes reference escape counts by iterating each point directly in MPFR, and scores how well
// two pictures agree. The sampler turns pixel indices into points from the global deep view and
// frame, which must already be set for the given size, and hands each point to the iterator. The
// iterator also reads the global max_iter. A full picture is the sampler at stride 1, and the
// comparison works on finished counts alone.
int brute_count(const Mp& cr, const Mp& ci, mpfr_prec_t prec)
{
    Mp x(0.0, prec), y(0.0, prec), xx(0.0, prec), yy(0.0, prec), t(0.0, prec), s(0.0, prec);
    mpfr_set(x.get(), cr.get(), MPFR_RNDN);
    mpfr_set(y.get(), ci.get(), MPFR_RNDN);
    // Only whole blocks run: a limit of 300 gives 37 blocks, or 296 iterations, and a limit below
    // 8 returns 0 at once.
    const int64_t blocks = int64_t(max_iter) >> 3;
    for (int64_t b = 1; b <= blocks; b++) {
        for (int k = 0; k < 8; k++) {
            mpfr_sqr(xx.get(), x.get(), MPFR_RNDN);
            mpfr_sqr(yy.get(), y.get(), MPFR_RNDN);
            // The product needs the old x, so it is taken before x is overwritten.
            mpfr_mul(t.get(), x.get(), y.get(), MPFR_RNDN);
            mpfr_sub(x.get(), xx.get(), yy.get(), MPFR_RNDN);
            mpfr_add(x.get(), x.get(), cr.get(), MPFR_RNDN);
            mpfr_mul_2ui(t.get(), t.get(), 1, MPFR_RNDN);
            mpfr_add(y.get(), t.get(), ci.get(), MPFR_RNDN);
        }
        // The squares left by the loop belong to the previous z, so they are taken again.
        mpfr_sqr(xx.get(), x.get(), MPFR_RNDN);
        mpfr_sqr(yy.get(), y.get(), MPFR_RNDN);
        mpfr_add(s.get(), xx.get(), yy.get(), MPFR_RNDN);
        // The bits are those of 16.0f. A norm too large for float rounds to infinity, whose bits
        // are larger still, so it counts as escaped.
        if (std::bit_cast<uint32_t>(mpfr_get_flt(s.get(), MPFR_RNDN)) >= 0x41800000u)
            return kernel_escape_count(0, b, mpfr_get_ld(s.get(), MPFR_RNDN));
    }
    return 0;
}

std::vector<int> brute_samples(int width, int height, int stride)
{
    const DeepFrame& f = deep_frame;
    const mpfr_prec_t prec = f.prec + 64;
    // Rounded up: width 10 at stride 4 gives 3 columns, x = 0, 4 and 8.
    const int across = (width + stride - 1) / stride, down = (height + stride - 1) / stride;
    std::vector<int> counts(size_t(across) * size_t(down));
#pragma omp parallel for schedule(dynamic)
    // Each k writes only its own element, so the threads need no lock.
    for (int k = 0; k < across * down; k++) {
        const int x = k % across * stride, y = k / across * stride;
        Mp cr(0.0, prec), ci(0.0, prec);
        mpfr_mul_si(cr.get(), f.step_r.get(), x, MPFR_RNDN);
        mpfr_add(cr.get(), cr.get(), deep_view.minr.get(), MPFR_RNDN);
        mpfr_mul_si(ci.get(), f.step_i.get(), y, MPFR_RNDN);
        mpfr_add(ci.get(), ci.get(), deep_view.neg_maxi.get(), MPFR_RNDN);
        counts[size_t(k)] = brute_count(cr, ci, prec);
    }
    return counts;
}

std::vector<int> brute_picture(int width, int height) { return brute_samples(width, height, 1); }

std::vector<int> brute_sampled(const std::vector<int>& picture, int width, int height, int stride)
{
    std::vector<int> picked;
    // Same row order as brute_samples, so the two results compare index by index.
    for (int y = 0; y < height; y += stride)
        for (int x = 0; x < width; x += stride)
            picked.push_back(picture[size_t(y) * size_t(width) + size_t(x)]);
    return picked;
}

Agreement agreement(const std::vector<int>& a, const std::vector<int>& b, int width, int height)
{
    const int n = width * height;
    int equal = 0, within3 = 0, largest = 0;
    std::vector<char> seen(size_t(n), 0);
    std::vector<int> stack;
    for (int k = 0; k < n; k++) {
        equal += a[size_t(k)] == b[size_t(k)];
        within3 += std::abs(a[size_t(k)] - b[size_t(k)]) <= 3;
    }
    for (int k = 0; k < n; k++) {
        if (seen[size_t(k)] || a[size_t(k)] == b[size_t(k)])
            continue;
        int size = 0;
        stack.assign(1, k);
        // Marked when pushed, so no pixel is stacked or counted twice.
        seen[size_t(k)] = 1;
        while (!stack.empty()) {
            const int p = stack.back();
            stack.pop_back();
            size++;
            const int px = p % width, py = p / width;
            const int next[4][2] = {{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}};
            for (const auto& q : next) {
                // Checked before indexing, or px + 1 at the right edge would wrap to the next row.
                if (q[0] < 0 || q[1] < 0 || q[0] >= width || q[1] >= height)
                    continue;
                const int j = q[1] * width + q[0];
                if (!seen[size_t(j)] && a[size_t(j)] != b[size_t(j)]) {
                    seen[size_t(j)] = 1;
                    stack.push_back(j);
                }
            }
        }
        largest = std::max(largest, size);
    }
    return {double(equal) / n, largest, double(within3) / n};
}
