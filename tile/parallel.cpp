// The tile tree on every processor, exact to the last bit. Outside finishing,
// tiles share nothing, and finishing passes only the kernel's hint from tile
// to tile (the rule beside tile_finish_rows). So the walk runs in subtrees at once and records the tiles to finish
// in the serial order, tall ones cut into bands of rows; those pieces are
// finished at once, each entered with a predicted hint; then one serial pass
// carries the real hint along and finishes again every piece that was
// entered with the wrong one.
#include "tile/parallel.h"

#include <cstdlib>

#include "display/screen.h"
#include "kernel/kernel.h"
#include "kernel/paths.h"
#include "platform/vpc.h"
#include "tile/finish_ahead.h"
#include "tile/tile_internal.h"

TileParallelFigures tile_parallel_figures{};

namespace {

// A piece: rows of a leaf tile to finish, in the serial order. The table
// holds room for the most pieces each subtree can end in.
struct Piece {
    Tile tile;
    int first, end;      // its rows
    bool used;           // false: room its subtree did not need
    uint8_t predicted;   // the hint it was finished with
    uint8_t exit;        // the hint it left
    int previous;        // the used piece before it, -1 for none
    KernelCounts counts; // its finishing's kernel work
};

// A subtree below the serial top of the walk, and its share of the table.
struct Subtree {
    Tile root;
    int first, end;
    TileCounters counters;
};

// Where this processor's walk puts what it finds; null in a serial render.
struct Walk {
    int next, end;
    bool top; // the serial top: subtrees are deferred
};

constexpr int top_depth = 3; // 64 subtrees walk at once
constexpr int band_rows = 8; // a leaf over tile_leaf_rows is finished in bands this high
static_assert(band_rows <= tile_leaf_rows);

Piece* pieces = nullptr;
int piece_capacity = 0;
Subtree* subtrees = nullptr;
int subtree_capacity = 0;
int subtree_count = 0;
int top_rows = 0;       // a tile this high or lower is a subtree
uint8_t entry_hint = 0; // the hint the render began with
thread_local Walk* walk = nullptr;

// The most pieces a tile `rows` high can end in: only tiles over
// tile_leaf_rows split, each child has at most half the rows, rounded up, and
// a tile of k halvings over tile_leaf_rows has at most 2^(k+1) bands, no more
// than 4^k.
int pieces_below(int rows) { return rows <= tile_leaf_rows ? 1 : 4 * pieces_below((rows + 1) / 2); }

int rows_at_top(int rows)
{
    for (int d = 0; d < top_depth; d++)
        rows = (rows + 1) / 2;
    return rows;
}

void walk_subtree(int index, void*)
{
    Subtree& s = subtrees[index];
    const TileCountersAside aside;
    Walk w{s.first, s.end, false};
    walk = &w;
    tile_process(s.root);
    walk = nullptr;
    for (int k = w.next; k < s.end; k++)
        pieces[k].used = false;
    s.counters = tile_counters;
}

// The hint piece k is likely entered with: the one the piece before it
// leaves, which is 0 when its last pixel (bottom right) escapes and 1 when
// not. The probe is no call of the render: its counts are set aside with it.
uint8_t predict(int k)
{
    int p = pieces[k].previous;
    if (p < 0)
        return entry_hint;
    const KernelCountsAside probe;
    const Tile& t = pieces[p].tile;
    const TileFit fit = tile_fit(t);
    const double x = t.x1 - (t.x1 - t.x0) / double(t.px1 - t.px0);
    const double y = t.y0 + (t.y1 - t.y0) / double(t.py1 - t.py0) * double(pieces[p].end - 1 - t.py0);
    inside_hint = 1; // the cycle test bounds the probe's cost inside the set
    return iterate_point(x, y, tile_fit_re(fit, x, y), tile_fit_im(fit, x, y), t.n) ? 0 : 1;
}

void finish_piece(int k, void*)
{
    Piece& p = pieces[k];
    if (!p.used)
        return;
    const TileCountersAside tiles;
    const uint8_t hint = predict(k);
    p.predicted = render_paths.mispredict ? uint8_t(!hint) : hint;
    const KernelCountsAside kernel;
    inside_hint = p.predicted;
    tile_finish_rows(p.tile, p.first, p.end);
    p.exit = inside_hint;
    p.counts = kernel_counts();
}

// In the serial order, with the real hint: keep each piece finished with it,
// finish the others again (they rewrite all their own pixels).
void carry(int count)
{
    uint8_t hint = entry_hint;
    uint64_t finished = 0, redone = 0;
    for (int k = 0; k < count; k++) {
        const Piece& p = pieces[k];
        if (!p.used)
            continue;
        finished++;
        if (p.predicted == hint && !render_paths.mispredict) {
            KernelCounts c = kernel_counts();
            c += p.counts;
            kernel_set_counts(c);
            hint = p.exit;
            continue;
        }
        redone++;
        inside_hint = hint;
        tile_finish_rows(p.tile, p.first, p.end);
        hint = inside_hint;
    }
    inside_hint = hint;
    tile_parallel_figures = {finished, redone};
}

} // namespace

void tile_parallel_setup()
{
    finish_ahead_setup();
    int need = pieces_below(screen.height);
    if (need > piece_capacity) {
        std::free(pieces);
        pieces = static_cast<Piece*>(std::malloc(sizeof(Piece) * size_t(need)));
        piece_capacity = pieces ? need : 0;
    }
    int tops = 1 << (2 * top_depth);
    if (tops > subtree_capacity) {
        std::free(subtrees);
        subtrees = static_cast<Subtree*>(std::malloc(sizeof(Subtree) * size_t(tops)));
        subtree_capacity = subtrees ? tops : 0;
    }
}

bool tile_parallel_fits()
{
    return pieces && subtrees && pieces_below(screen.height) <= piece_capacity;
}

bool tile_defer(const Tile& t)
{
    if (!walk || !walk->top || t.py1 - t.py0 > top_rows)
        return false;
    Subtree& s = subtrees[subtree_count++];
    s.root = t;
    s.first = walk->next;
    s.end = s.first + pieces_below(t.py1 - t.py0);
    walk->next = s.end;
    return true;
}

void tile_leaf(const Tile& t)
{
    if (!walk) {
        tile_finish(t);
        return;
    }
    tile_counters.finished++;
    // A tile without columns writes nothing, calls nothing, leaves the hint.
    if (t.px1 <= t.px0)
        return;
    const int rows = t.py1 - t.py0;
    const int band = rows <= tile_leaf_rows ? rows : band_rows;
    for (int first = t.py0; first < t.py1; first += band) {
        if (walk->next >= walk->end)
            std::abort(); // the bound in pieces_below is wrong
        Piece& p = pieces[walk->next++];
        p.tile = t;
        p.first = first;
        p.end = first + band < t.py1 ? first + band : t.py1;
        p.used = true;
    }
}

void tile_render_parallel(const Tile& root)
{
    entry_hint = inside_hint;
    top_rows = rows_at_top(screen.height);
    subtree_count = 0;
    Walk top{0, piece_capacity, true};
    walk = &top;
    tile_process(root);
    walk = nullptr;
    vpc_run_jobs(subtree_count, walk_subtree, nullptr);
    for (int s = 0; s < subtree_count; s++)
        tile_counters += subtrees[s].counters;

    int previous = -1;
    for (int k = 0; k < top.next; k++) {
        pieces[k].previous = previous;
        if (pieces[k].used)
            previous = k;
    }
    vpc_run_jobs(top.next, finish_piece, nullptr);
    carry(top.next);
}
