#pragma once
// The lanes' loop, compiled for SSE2 (wide.cpp), AVX2 (wide_avx2.cpp) and
// AVX-512 (wide_avx512.cpp). Vectors are GCC's vector types, which each
// build lowers to its own registers: each operation is one IEEE operation
// per lane, so every build gives the same bits; only the gathers, the
// register width and the lanes in flight differ, none of which a job's
// result depends on. Its names have
// internal linkage, so each build keeps its own copy.
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__AVX2__) || defined(__AVX512F__)
#include <immintrin.h>
#else
#include <emmintrin.h>
#endif

#include "deep/wide.h"
#include "deep/wide_tables.h"
#include "deep/wide_trap.h"
#include "kernel/kernel.h"

// Vectors pass between these inline functions only, never across a call
// boundary another build sees: the ABI note does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

// Lanes a vector: one register's worth (GCC lowers wider types poorly).
#if defined(__AVX512F__)
constexpr int width = 8;
#elif defined(__AVX2__)
constexpr int width = 4;
#else
constexpr int width = 2;
#endif
typedef double vd __attribute__((vector_size(8 * width)));
typedef int64_t vl __attribute__((vector_size(8 * width)));

// Vectors in flight: independent chains hide the latency of each one's
// dependent additions and products.
constexpr int vectors = 3;
constexpr int lanes = width * vectors;

[[gnu::always_inline]] inline vd gather(const double* base, vl index)
{
#if defined(__AVX512F__)
    return (vd)_mm512_mask_i64gather_pd(_mm512_setzero_pd(), 0xFF, (__m512i)index, base, 8);
#elif defined(__AVX2__)
    return (vd)_mm256_i64gather_pd(base, (__m256i)index, 8);
#else
    vd r;
    for (int k = 0; k < width; k++)
        r[k] = base[index[k]];
    return r;
#endif
}

// One bit a lane: whether its mask is set.
[[gnu::always_inline]] inline uint32_t lane_bits(vl mask)
{
#if defined(__AVX512F__)
    return _mm512_test_epi64_mask((__m512i)mask, (__m512i)mask);
#elif defined(__AVX2__)
    return uint32_t(_mm256_movemask_pd((__m256d)mask));
#else
    return uint32_t(_mm_movemask_pd((__m128d)mask));
#endif
}

// The longest steps that hold from index m at a block boundary, one after
// another; the blocks crossed (d and m moved on). Level j starts where
// (m >> 3) is a multiple of 4 * 2^j.
inline int64_t wide_steps_take(const DeepWideTables& t, int64_t& m, double& dr, double& di,
                               double dcr, double dci)
{
    int64_t blocks = 0;
    if (!((dr < 0 ? -dr : dr) + (di < 0 ? -di : di) < t.widest))
        return 0;
    for (;;) {
        const uint64_t block = uint64_t(m) >> 3;
        int j = block == 0 ? t.levels - 1 : __builtin_ctzll(block) - 2;
        j = j < t.levels - 1 ? j : t.levels - 1;
        if (j < 0)
            return blocks;
        const double size = (dr < 0 ? -dr : dr) + (di < 0 ? -di : di);
        for (; j >= 0; j--) {
            const DeepWideStep& s = t.level[j][((block >> (j + 2)) << 3) | (uint64_t(m) & 7)];
            if (size < s.radius) {
                const double nr = (s.ar * dr - s.ai * di) + (s.br * dcr - s.bi * dci);
                di = (s.ar * di + s.ai * dr) + (s.br * dci + s.bi * dcr);
                dr = nr;
                m += int64_t(32) << j;
                blocks += int64_t(4) << j;
                break;
            }
        }
        if (j < 0)
            return blocks;
    }
}

// One lane's bookkeeping beside the vectors' values. A lane is looked at
// only at the block ends where something may happen to it (the vector test
// in wide_run); `seen` is the last, and left, done and countdown are as of then.
struct Lane {
    int job;      // -1: idle
    int64_t left; // blocks it may still run
    int64_t done; // blocks run, those crossed by steps included
    int64_t saved_m, period, countdown;
    int64_t seen;
    int64_t trap_after; // blocks done before the next disc test on the pixel's own orbit
};

// saved_r, saved_i: the cycle test's state; reach: a difference's size
// below which steps may hold; due: the block end at which the lane's
// counters ask for a look; watch: the saved index, where the disc test on
// the pixel's own orbit may be due (-1: none).
struct alignas(32) LaneValues {
    double dr[lanes], di[lanes], zr[lanes], zi[lanes], cr[lanes], ci[lanes], s[lanes];
    double saved_r[lanes], saved_i[lanes], reach[lanes];
    int64_t m[lanes], due[lanes], watch[lanes];
};

// Below this |z|^2 no lane can have escaped (the kernels round it to a
// float first): the vector test looks only at lanes at or above it.
constexpr double wide_escape_floor = double(std::bit_cast<float>(kernel_escape_bits)) * (1 - 0x1p-20);

inline void finish(DeepWideJob& job, KernelEnd end, int64_t blocks, double s)
{
    job.end = end;
    job.blocks = blocks;
    job.s = s;
}

// Steps at a block boundary; true when they carry the job past its blocks.
inline bool lane_steps(const DeepWideTables& t, LaneValues& v, Lane& lane, int l, DeepWideJob& job)
{
    if (t.levels <= 0)
        return false;
    const int64_t crossed = wide_steps_take(t, v.m[l], v.dr[l], v.di[l], v.cr[l], v.ci[l]);
    if (crossed == 0)
        return false;
    if (crossed >= lane.left) {
        finish(job, KernelEnd::limit, lane.done + lane.left, 0);
        return true;
    }
    lane.left -= crossed;
    lane.done += crossed;
    v.zr[l] = t.re[v.m[l]];
    v.zi[l] = t.im[v.m[l]];
    return false;
}

// Puts the next job that does not end at once into lane l; false for none.
inline bool lane_take(const DeepWideTables& t, LaneValues& v, Lane& lane, int l, DeepWideJob* jobs,
                      int count, int& next, int64_t tick)
{
    while (next < count) {
        DeepWideJob& job = jobs[next];
        const int j = next++;
        if (job.blocks <= 0) {
            finish(job, KernelEnd::limit, 0, 0);
            continue;
        }
        double dr = job.dr, di = job.di;
        int64_t m = job.m;
        // An orbit handed over at the reference's end carries on from its
        // full value, or whole periods back along a settled reference.
        if (m >= t.last && t.wrap) {
            m -= (m - t.period_start) / t.period * t.period;
        } else if (m >= t.last) {
            dr = t.re[t.last] + dr;
            di = t.im[t.last] + di;
            m = 0;
        }
        v.dr[l] = dr;
        v.di[l] = di;
        v.m[l] = m;
        v.cr[l] = job.dcr;
        v.ci[l] = job.dci;
        v.zr[l] = t.re[m];
        v.zi[l] = t.im[m];
        lane = {j, job.blocks, 0, m, 8, 8, tick, 0};
        v.saved_r[l] = dr;
        v.saved_i[l] = di;
        v.reach[l] = t.levels > 0 ? t.widest : 0;
        v.watch[l] = t.trap_test && !t.period ? m : -1;
        if (lane_steps(t, v, lane, l, job))
            continue;
        v.due[l] = tick + 1;
        return true;
    }
    lane.job = -1;
    // An idle lane iterates nothing that could grow: d = dc = 0 at Z_0, set
    // again before it comes to the reference's end.
    v.dr[l] = v.di[l] = v.cr[l] = v.ci[l] = v.zr[l] = v.zi[l] = 0;
    v.m[l] = 0;
    v.saved_r[l] = v.saved_i[l] = __builtin_nan("");
    v.reach[l] = 0;
    v.watch[l] = -1;
    v.due[l] = tick + (t.last > 24 ? (t.last - 1) / 8 - 1 : 1);
    return false;
}

// The block's end for lane l: the cycle test, the escape, the limit, then
// the steps for the next block. True when its job ended.
inline bool lane_block_end(const DeepWideTables& t, LaneValues& v, Lane& lane, int l,
                           DeepWideJob& job, int64_t tick)
{
    // The block ends since the last look asked for nothing.
    const int64_t blocks = tick - lane.seen;
    lane.seen = tick;
    lane.done += blocks;
    lane.left -= blocks;
    const double dr = v.dr[l], di = v.di[l];
    const int64_t m = v.m[l];
    // The same state, or the same difference whole periods on along a
    // settled reference: the arithmetic repeats, and the limit's is the end.
    if (t.cycle_test && dr == v.saved_r[l] && di == v.saved_i[l] &&
        (m == lane.saved_m || (t.period && t.period_stop && m >= t.period_start &&
                               lane.saved_m >= t.period_start && (m - lane.saved_m) % t.period == 0))) {
        finish(job, KernelEnd::cycle, lane.done, 0);
        return true;
    }
    // Along a reference that escapes, the index back at the saved one and
    // the difference near the saved one: the disc test on the pixel's own
    // orbit over the iterations since, then a pause of trap_pause times its
    // length, so that it costs a small share of the work.
    if (m == v.watch[l] && lane.done >= lane.trap_after &&
        modulus_above(dr - v.saved_r[l], di - v.saved_i[l]) <=
            0x1p-10 * (modulus_above(dr, di) + modulus_above(v.cr[l], v.ci[l]))) {
        int64_t cost = 0;
        const int64_t since = lane.period - lane.countdown + 8 * blocks;
        if (wide_trapped_orbit(t, dr, di, m, v.cr[l], v.ci[l], since, cost)) {
            finish(job, KernelEnd::cycle, lane.done, 0);
            return true;
        }
        lane.trap_after = lane.done + cost * trap_pause / 8;
    }
    // At doubling intervals, so that a repeat of any length is met.
    lane.countdown -= 8 * blocks;
    const bool scheduled = lane.countdown <= 0;
    if (scheduled) {
        lane.period = 2 * lane.period;
        v.saved_r[l] = dr;
        v.saved_i[l] = di;
        lane.saved_m = m;
        lane.countdown = lane.period;
    }
    v.watch[l] = t.trap_test && !t.period && lane.done >= lane.trap_after ? lane.saved_m : -1;
    if (std::bit_cast<uint32_t>(float(v.s[l])) >= kernel_escape_bits) {
        finish(job, KernelEnd::escaped, lane.done, v.s[l]);
        return true;
    }
    if (lane.left == 0) {
        finish(job, KernelEnd::limit, lane.done, 0);
        return true;
    }
    // The disc test costs about two periods of one lane: at the schedule's
    // points once they are four periods apart, so at most half the work.
    if (scheduled && t.trap_test && t.period && m >= t.period_start &&
        lane.period >= 4 * t.period && wide_trapped(t, dr, di, m, v.cr[l], v.ci[l])) {
        finish(job, KernelEnd::cycle, lane.done, 0);
        return true;
    }
    if (lane_steps(t, v, lane, l, job))
        return true;
    // The next look: at the schedule's next point or the last block. Every
    // other end above is met by the vector test in wide_run.
    v.due[l] = tick + (lane.countdown / 8 < lane.left ? lane.countdown / 8 : lane.left);
    return false;
}

template <class T>
[[gnu::always_inline]] inline T load(const double* p)
{
    T x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

// Eight iterations of every vector: d' = (2Z + d) d + dc, z' = Z' + d',
// a rebase to z' (against Z_0 = 0) where |z'| < |d'| or at the reference's
// end, unless a settled reference goes round its period there.
template <bool Wrap>
[[gnu::always_inline]] inline void block(const DeepWideTables& t, LaneValues& v)
{
    vd dr[vectors], di[vectors], zr[vectors], zi[vectors], cr[vectors], ci[vectors], s[vectors];
    vl m[vectors];
    for (int k = 0; k < vectors; k++) {
        dr[k] = load<vd>(v.dr + width * k);
        di[k] = load<vd>(v.di + width * k);
        zr[k] = load<vd>(v.zr + width * k);
        zi[k] = load<vd>(v.zi + width * k);
        cr[k] = load<vd>(v.cr + width * k);
        ci[k] = load<vd>(v.ci + width * k);
        std::memcpy(&m[k], v.m + width * k, sizeof m[k]);
    }
    const vl last = vl{} + t.last, wrap = vl{} + t.wrap;
    const vd zero = vd{};
    for (int i = 0; i < 8; i++) {
#pragma GCC unroll 4
        for (int k = 0; k < vectors; k++) {
            const vd tr = (zr[k] + zr[k]) + dr[k];
            const vd ti = (zi[k] + zi[k]) + di[k];
            const vd nr = (tr * dr[k] - ti * di[k]) + cr[k];
            const vd ni = (tr * di[k] + ti * dr[k]) + ci[k];
            vl next = m[k] + 1;
            const vd next_r = gather(t.re, next), next_i = gather(t.im, next);
            const vd xr = next_r + nr, xi = next_i + ni;
            s[k] = xr * xr + xi * xi;
            const vl near = s[k] < nr * nr + ni * ni;
            if constexpr (Wrap)
                next -= wrap & (next == last) & ~near;
            const vl rebase = near | (next == last);
            dr[k] = rebase ? xr : nr;
            di[k] = rebase ? xi : ni;
            zr[k] = rebase ? zero : next_r;
            zi[k] = rebase ? zero : next_i;
            m[k] = rebase ? vl{} : next;
        }
    }
    for (int k = 0; k < vectors; k++) {
        std::memcpy(v.dr + width * k, &dr[k], sizeof dr[k]);
        std::memcpy(v.di + width * k, &di[k], sizeof di[k]);
        std::memcpy(v.zr + width * k, &zr[k], sizeof zr[k]);
        std::memcpy(v.zi + width * k, &zi[k], sizeof zi[k]);
        std::memcpy(v.s + width * k, &s[k], sizeof s[k]);
        std::memcpy(v.m + width * k, &m[k], sizeof m[k]);
    }
}

// The lanes whose block end may hold something: a state like the saved
// one, the saved index come back, an escape, a step, or their counters due. The rest only count the
// block, which lane_block_end makes up at their next look.
[[gnu::always_inline]] inline uint32_t lanes_to_look_at(const LaneValues& v, int64_t tick)
{
    const vl magnitude = vl{} + INT64_MAX, now = vl{} + tick;
    uint32_t bits = 0;
    for (int k = 0; k < vectors; k++) {
        const vd dr = load<vd>(v.dr + width * k), di = load<vd>(v.di + width * k);
        const vd s = load<vd>(v.s + width * k);
        const vd size = (vd)((vl)dr & magnitude) + (vd)((vl)di & magnitude);
        vl due;
        std::memcpy(&due, v.due + width * k, sizeof due);
        const vl same =
            (dr == load<vd>(v.saved_r + width * k)) & (di == load<vd>(v.saved_i + width * k));
        vl m, watch;
        std::memcpy(&m, v.m + width * k, sizeof m);
        std::memcpy(&watch, v.watch + width * k, sizeof watch);
        const vl look = (due <= now) | same | ~(s < vd{} + wide_escape_floor) |
                        (size < load<vd>(v.reach + width * k)) | (m == watch);
        bits |= lane_bits(look) << (width * k);
    }
    return bits;
}

inline void wide_run(const DeepWideTables& t, DeepWideJob* jobs, int count)
{
    LaneValues v;
    Lane lane[lanes];
    int next = 0, busy = 0;
    int64_t tick = 0;
    for (int l = 0; l < lanes; l++)
        busy += lane_take(t, v, lane[l], l, jobs, count, next, tick);
    while (busy > 0) {
        if (t.wrap)
            block<true>(t, v);
        else
            block<false>(t, v);
        tick++;
        for (uint32_t bits = lanes_to_look_at(v, tick); bits; bits &= bits - 1) {
            const int l = __builtin_ctz(bits);
            if (lane[l].job < 0)
                busy += int(lane_take(t, v, lane[l], l, jobs, count, next, tick));
            else if (lane_block_end(t, v, lane[l], l, jobs[lane[l].job], tick))
                busy += int(lane_take(t, v, lane[l], l, jobs, count, next, tick)) - 1;
        }
    }
}

} // namespace
