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

// One lane's bookkeeping beside the vectors' values.
struct Lane {
    int job;      // -1: idle
    int64_t left; // blocks it may still run
    int64_t done; // blocks run, those crossed by steps included
    double saved_r, saved_i;
    int64_t saved_m, period, countdown;
    int64_t trap_after; // blocks done before the next disc test on the pixel's own orbit
};

struct alignas(32) LaneValues {
    double dr[lanes], di[lanes], zr[lanes], zi[lanes], cr[lanes], ci[lanes], s[lanes];
    int64_t m[lanes];
};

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
                      int count, int& next)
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
        lane = {j, job.blocks, 0, dr, di, m, 8, 8, 0};
        if (lane_steps(t, v, lane, l, job))
            continue;
        return true;
    }
    lane.job = -1;
    // An idle lane iterates nothing that could grow: d = dc = 0 at Z_0.
    v.dr[l] = v.di[l] = v.cr[l] = v.ci[l] = v.zr[l] = v.zi[l] = 0;
    v.m[l] = 0;
    return false;
}

// The block's end for lane l: the cycle test, the escape, the limit, then
// the steps for the next block. True when its job ended.
inline bool lane_block_end(const DeepWideTables& t, LaneValues& v, Lane& lane, int l, DeepWideJob& job)
{
    lane.done++;
    lane.left--;
    const double dr = v.dr[l], di = v.di[l];
    const int64_t m = v.m[l];
    // The same state, or the same difference whole periods on along a
    // settled reference: the arithmetic repeats, and the limit's is the end.
    if (t.cycle_test && dr == lane.saved_r && di == lane.saved_i &&
        (m == lane.saved_m || (t.period && t.period_stop && m >= t.period_start &&
                               lane.saved_m >= t.period_start && (m - lane.saved_m) % t.period == 0))) {
        finish(job, KernelEnd::cycle, lane.done, 0);
        return true;
    }
    // Along a reference that escapes, the index back at the saved one and
    // the difference near the saved one: the disc test, then a pause of
    // trap_pause times its length, so that it costs a small share of the work.
    if (m == lane.saved_m && lane.done >= lane.trap_after && t.trap_test && !t.period &&
        modulus_above(dr - lane.saved_r, di - lane.saved_i) <=
            0x1p-10 * (modulus_above(dr, di) + modulus_above(v.cr[l], v.ci[l]))) {
        int64_t cost = 0;
        if (wide_trapped_orbit(t, dr, di, m, v.cr[l], v.ci[l], lane.period - lane.countdown + 8, cost)) {
            finish(job, KernelEnd::cycle, lane.done, 0);
            return true;
        }
        lane.trap_after = lane.done + cost * trap_pause / 8;
    }
    // At doubling intervals, so that a repeat of any length is met.
    lane.countdown -= 8;
    const bool scheduled = lane.countdown <= 0;
    if (scheduled) {
        lane.period = 2 * lane.period;
        lane.saved_r = dr;
        lane.saved_i = di;
        lane.saved_m = m;
        lane.countdown = lane.period;
    }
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
    return lane_steps(t, v, lane, l, job);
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

inline void wide_run(const DeepWideTables& t, DeepWideJob* jobs, int count)
{
    LaneValues v;
    Lane lane[lanes];
    int next = 0, busy = 0;
    for (int l = 0; l < lanes; l++)
        busy += lane_take(t, v, lane[l], l, jobs, count, next);
    while (busy > 0) {
        if (t.wrap)
            block<true>(t, v);
        else
            block<false>(t, v);
        for (int l = 0; l < lanes; l++)
            if (lane[l].job >= 0 && lane_block_end(t, v, lane[l], l, jobs[lane[l].job]))
                busy += int(lane_take(t, v, lane[l], l, jobs, count, next)) - 1;
            else if (lane[l].job < 0)
                busy += int(lane_take(t, v, lane[l], l, jobs, count, next));
    }
}

} // namespace
