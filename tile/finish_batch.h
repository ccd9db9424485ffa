#pragma once
// The finishing scan with its counts worked out ahead in batches, for either
// kernel. A dry run of the scan (tile/finish_row.h) asks for every count it
// needs and does not have; the kernel runs those asked for as one batch, and
// the dry run goes again until it asks for nothing: the sample columns
// first, then the walks' and the tail's pixels one by one, and calls asked
// again where the hint turned out otherwise. Then the scan runs in order,
// with the kernel's hint, writes the pixels and calls the kernel itself for
// whatever is still missing.
//
// A result of a kernel that reads the hint holds only where
// kernel_result_holds says so for the hint its call enters with; the dry run
// follows the hint through the results it has (kernel_hint_after), to ask
// with the hint a call will likely enter with. So every result taken is what
// the call in scan order gives, its work included: the pixels, the calls
// counted and the hint left are the scan in order's.
//
// K, the kernel's side:
//   K::Scan, K::Real, K::Job, K::Row: a tile's scan, its numbers, one
//     call's record, one row's state
//   K::hinted: whether a job's result depends on the hint it enters with
//     (then Job is a Job<Real>); a kernel that neither reads nor leaves the
//     hint has every result hold
//   K::row(scan, row, y): the state of a row at y
//   K::job(row, column, x, hint): the call for a pixel, to enter with hint
//   K::call(row, column, x): that call made now, with the kernel's hint
//   K::count(row, job): a job's count once run
//   K::same_place(job, x): whether a job is the call at x (a double
//     column's x depends on the path that reaches it)
//   K::iterate(jobs, count): the batch, each job as its own call entered
//     with the job's hint would run it; the place for several orbits at a
//     time
//   K::accept(job), K::discard(job): a result taken as this processor's
//     next call, or not used
#include <cstdint>
#include <cstdlib>

#include "display/screen.h"
#include "display/shade.h"
#include "kernel/kernel.h"
#include "platform/vpc.h"
#include "tile/finish_row.h"

// Rows first <= row < end of the tile being finished, the first at y.
template <class Real>
struct FinishRange {
    int first, end;
    Real y;
};

// A dry run that keeps changing its mind ends after this many rounds (the
// scan in order calls for whatever is missing).
constexpr int finish_batch_rounds = 12;

template <class K>
struct FinishBatch {
    using Job = typename K::Job;
    using Real = typename K::Real;
    using Scan = typename K::Scan;

    // One processor's batch: a cell per call position of the scan (a
    // column's, then the tail's by px1 - 1 - column), each the index of its
    // job or -1.
    struct State {
        int* cells;
        Job* jobs;
        bool* served;
        int cell_capacity, job_capacity;
        int job_count, computed;
    };

    static inline State* states = nullptr;
    static inline int state_count = 0;

    // What a dry run knows of the hint the next call enters with.
    enum class Guess : uint8_t { outside = 0, inside = 1, unknown = 2 };
    static Guess guess_of(uint8_t hint) { return hint ? Guess::inside : Guess::outside; }

    // Whether a job's result is what its call entered with `hint` gives.
    static bool holds(const Job& j, uint8_t hint)
    {
        if constexpr (K::hinted)
            return kernel_result_holds(j.end, j.hint, hint);
        else
            return true;
    }
    // What the dry run knows of the hint after a result that holds.
    static Guess after(const Job& j, Guess before)
    {
        if constexpr (K::hinted)
            return guess_of(kernel_hint_after(j.end, j.hint));
        else
            return before;
    }

    enum class Pass : uint8_t { dry, in_order };

    struct Counts {
        static constexpr bool ahead = true;
        State* state;
        Pass pass;
        typename K::Row r;
        int* cells; // this row's
        int px0, px1;
        Guess hint; // dry: the hint the next call is expected to enter with
        int count(int column, Real x) { return count_in(cells[column - px0], column, x); }
        int tail_count(int column, Real x)
        {
            return count_in(cells[px1 - px0 + px1 - 1 - column], column, x);
        }
        int count_in(int& cell, int column, Real x)
        {
            State& a = *state;
            if (pass == Pass::in_order) {
                const uint8_t h = kernel_hint();
                if (cell >= 0 && cell < a.computed && K::same_place(a.jobs[cell], x) &&
                    holds(a.jobs[cell], h)) {
                    K::accept(a.jobs[cell]);
                    a.served[cell] = true;
                    return K::count(r, a.jobs[cell]);
                }
                return K::call(r, column, x);
            }
            if (cell >= a.computed)
                return finish_unknown; // asked for in this round
            if (cell >= 0 && K::same_place(a.jobs[cell], x) &&
                (hint == Guess::unknown || holds(a.jobs[cell], uint8_t(hint)))) {
                hint = after(a.jobs[cell], hint);
                return K::count(r, a.jobs[cell]);
            }
            // Missing, or known to be entered with a hint for which it does not hold.
            if (a.job_count < a.job_capacity) {
                // Without the cycle test only when the call is known to skip it.
                a.jobs[a.job_count] = K::job(r, column, x, hint == Guess::outside ? 0 : 1);
                cell = a.job_count++;
            }
            hint = Guess::unknown;
            return finish_unknown;
        }
        void plot(int column, int row, int count)
        {
            if (pass == Pass::in_order)
                shade_plot(column, row, count);
        }
        void fill(int row, int first, int last, int count)
        {
            if (pass == Pass::in_order)
                shade_fill_span(row, first, last, count);
        }
    };

    // One scan of a batch's rows, dry or in order.
    static void scan_rows(State& a, const Scan& scan, const FinishRange<Real>& batch, Pass pass)
    {
        const auto& t = *scan.tile;
        const int width = t.px1 - t.px0;
        Counts counts{&a, pass, {}, a.cells, t.px0, t.px1, guess_of(kernel_hint())};
        Real y = batch.y;
        for (int row = batch.first; row < batch.end; row++, y += scan.dy) {
            counts.r = K::row(scan, row, y);
            counts.cells = a.cells + (row - batch.first) * (2 * width);
            finish_row(counts, scan, row);
        }
    }

    static void release()
    {
        for (int k = 0; k < state_count; k++) {
            std::free(states[k].cells);
            std::free(states[k].jobs);
            std::free(states[k].served);
        }
        std::free(states);
        states = nullptr;
        state_count = 0;
    }

    // A batch for each processor, of `cells` cells and `jobs` jobs; more
    // when the machine has more processors or the batch more cells than before.
    static void setup(int cells, int jobs)
    {
        const int need = vpc_cpu_count();
        if (state_count > 0 && need <= state_count && cells <= states[0].cell_capacity &&
            jobs <= states[0].job_capacity)
            return;
        release();
        states = static_cast<State*>(std::calloc(size_t(need), sizeof(State)));
        if (!states)
            return;
        for (int k = 0; k < need; k++) {
            State& a = states[k];
            a.cells = static_cast<int*>(std::malloc(sizeof(int) * size_t(cells)));
            a.jobs = static_cast<Job*>(std::malloc(sizeof(Job) * size_t(jobs)));
            a.served = static_cast<bool*>(std::calloc(size_t(jobs), sizeof(bool)));
            if (!a.cells || !a.jobs || !a.served) {
                std::free(a.cells);
                std::free(a.jobs);
                std::free(a.served);
                state_count = k;
                return;
            }
            a.cell_capacity = cells;
            a.job_capacity = jobs;
        }
        state_count = need;
    }

    // The rows of the scan's tile; false, with nothing written, for a tile
    // too wide for the batches or a processor without one, which the caller
    // finishes in order.
    static bool finish(const Scan& scan, const FinishRange<Real>& rows)
    {
        const auto& t = *scan.tile;
        const int width = t.px1 - t.px0;
        if (vpc_cpu_index() >= state_count || 2 * width > states[vpc_cpu_index()].cell_capacity)
            return false;
        State& a = states[vpc_cpu_index()];
        const int batch_rows = a.cell_capacity / (2 * width);
        FinishRange<Real> batch{rows.first, rows.first, rows.y};
        for (; batch.first < rows.end; batch.first = batch.end) {
            batch.end = rows.end - batch.first < batch_rows ? rows.end : batch.first + batch_rows;
            for (int k = 0; k < (batch.end - batch.first) * (2 * width); k++)
                a.cells[k] = -1;
            a.job_count = a.computed = 0;
            for (int round = 0; round < finish_batch_rounds; round++) {
                scan_rows(a, scan, batch, Pass::dry);
                if (a.job_count == a.computed)
                    break;
                K::iterate(a.jobs + a.computed, a.job_count - a.computed);
                a.computed = a.job_count;
            }
            scan_rows(a, scan, batch, Pass::in_order);
            for (int j = 0; j < a.job_count; j++) {
                if (!a.served[j])
                    K::discard(a.jobs[j]);
                a.served[j] = false;
            }
            // The next batch's y, accumulated as a scan of every row would.
            for (int row = batch.first; row < batch.end; row++)
                batch.y += scan.dy;
        }
        return true;
    }
};
