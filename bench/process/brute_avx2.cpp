// The yardstick of the whole-process figures: tileview's default view by
// brute force, four points at a time in AVX2 doubles on every processor, as
// a fast plain viewer would do it; it writes its counts to a file, as the
// viewer writes its frame. Not a viewer: its pictures are nobody's.
//   brute_avx2 [WIDTH HEIGHT [THREADS]]   (640 480, all processors)
#include <immintrin.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "programs/tileview.h"

namespace {

struct Field {
    int width, height, max_iter;
    double minr, mini, step_r, step_i;
    std::vector<uint16_t> counts;
    std::atomic<int> next_row{0};
};

[[gnu::target("avx2,fma")]] void row(Field& f, int y)
{
    const __m256d ci = _mm256_set1_pd(f.mini + f.step_i * y);
    const __m256d four = _mm256_set1_pd(16.0), one = _mm256_set1_pd(1.0);
    for (int x = 0; x < f.width; x += 4) {
        __m256d cr = _mm256_setr_pd(f.minr + f.step_r * x, f.minr + f.step_r * (x + 1),
                                    f.minr + f.step_r * (x + 2), f.minr + f.step_r * (x + 3));
        __m256d zr = cr, zi = ci, n = _mm256_setzero_pd();
        for (int k = 0; k < f.max_iter; k++) {
            __m256d rr = _mm256_mul_pd(zr, zr), ii = _mm256_mul_pd(zi, zi);
            __m256d live = _mm256_cmp_pd(_mm256_add_pd(rr, ii), four, _CMP_LT_OQ);
            if (_mm256_movemask_pd(live) == 0)
                break;
            n = _mm256_add_pd(n, _mm256_and_pd(live, one));
            __m256d ri = _mm256_mul_pd(zr, zi);
            zi = _mm256_add_pd(_mm256_add_pd(ri, ri), ci);
            zr = _mm256_add_pd(_mm256_sub_pd(rr, ii), cr);
        }
        double out[4];
        _mm256_storeu_pd(out, n);
        for (int j = 0; j < 4 && x + j < f.width; j++)
            f.counts[size_t(y) * size_t(f.width) + size_t(x + j)] = uint16_t(out[j]);
    }
}

} // namespace

int main(int argc, char** argv)
{
    Field f;
    f.width = argc > 2 ? std::atoi(argv[1]) : 640;
    f.height = argc > 2 ? std::atoi(argv[2]) : 480;
    int threads = argc > 3 ? std::atoi(argv[3]) : int(std::thread::hardware_concurrency());
    const double* b = tileview_program.default_bounds;
    f.max_iter = tileview_program.default_max_iter;
    f.minr = b[0];
    f.mini = -b[3];
    f.step_r = (b[1] - b[0]) / f.width;
    f.step_i = (b[3] - b[2]) / f.height;
    f.counts.resize(size_t(f.width) * size_t(f.height));
    std::vector<std::thread> team;
    for (int t = 0; t < threads; t++)
        team.emplace_back([&f] {
            for (int y; (y = f.next_row.fetch_add(1)) < f.height;)
                row(f, y);
        });
    for (std::thread& t : team)
        t.join();
    std::FILE* out = std::fopen("brute-counts.bin", "wb");
    if (!out || std::fwrite(f.counts.data(), 2, f.counts.size(), out) != f.counts.size() ||
        std::fclose(out))
        return 1;
    return 0;
}
