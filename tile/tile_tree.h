#pragma once
// The tile tree on every processor, for a View held by doubles and for the
// deep view alike, exact to the last bit. Outside finishing, tiles share
// nothing, and finishing passes only the kernel's hint from tile to tile
// (the rule beside tile_finish_rows). So below a serial top the walk runs in
// subtrees at once, each recording its tiles to finish in its own share of a
// table in the serial order, cut into pieces of rows; the pieces are
// finished at once, each entered with a predicted hint; then one serial pass
// carries the real hint along, adds each piece's kernel work and finishes
// again every piece that was entered with the wrong hint.
//
// What differs between the two is the policy P (beside tile_lockstep's):
//   P::band_rows(rows): the rows of a piece of a leaf `rows` high
//   P::finish(t, first, end): rows first <= row < end, entered with the hint
//   P::finish_leaf(t): a whole leaf of a serial render (no table)
//   P::predict(t, end, entry): the hint a piece is likely entered with when
//     the piece before it is rows ... end - 1 of t (t null: none before it,
//     the render's entry hint)
//   P::enters_with(hint): the hint a piece enters with in the serial render
//     after a piece that left `hint`
//   P::mispredict(): tests only, every piece entered with the wrong hint
// The policy's split recurses into tile_lockstep<P> in the policy's own file.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "kernel/kernel.h"
#include "platform/vpc.h"
#include "tile/lockstep.h"
#include "tile/parallel.h"
#include "tile/tile_internal.h"

template <class P>
struct TileTree {
    using Tile = typename P::Tile;

    // A piece: rows of a tile to finish (an index into the table of tiles),
    // in the serial order, and what its finishing left.
    struct Piece {
        int tile;
        int first, end;      // its rows
        bool used;           // false: room its subtree did not need
        uint8_t predicted;   // the hint it was finished with
        uint8_t exit;        // the hint it left
        int previous;        // the used piece before it, -1 for none
        KernelCounts counts; // its finishing's kernel work
    };

    // A subtree below the serial top, its shares of the tables and its figures.
    struct Subtree {
        Tile root;
        int first, end;           // its pieces
        int first_tile, end_tile; // its tiles to finish
        TileCounters counters;
    };

    // Where this processor's walk records what it finds; null in a serial
    // render, where leaves are finished at once.
    struct Walk {
        int next, end;           // pieces
        int next_tile, end_tile; // tiles to finish
        bool top;                // the serial top: subtrees are deferred
    };

    static constexpr int top_depth = 3; // 64 subtrees walk at once

    static inline Piece* pieces = nullptr;
    static inline int piece_capacity = 0;
    static inline Tile* tiles = nullptr;
    static inline int tile_capacity = 0;
    static inline Subtree* subtrees = nullptr;
    static inline int subtree_count = 0;
    static inline int top_rows = 0;       // a tile this high or lower is a subtree
    static inline uint8_t entry_hint = 0; // the hint the render began with
    static inline thread_local Walk* walk = nullptr;

    // The most tiles to finish a tile `rows` high ends in: only tiles over
    // tile_leaf_rows split, each child at most half the rows, rounded up.
    static int tiles_below(int rows)
    {
        return rows <= tile_leaf_rows ? 1 : 4 * tiles_below((rows + 1) / 2);
    }
    // The most pieces: the tile's own bands, or its children's.
    static int pieces_below(int rows)
    {
        const int band = std::max(1, P::band_rows(rows));
        const int own = (rows + band - 1) / band;
        return rows <= tile_leaf_rows ? own : std::max(own, 4 * pieces_below((rows + 1) / 2));
    }

    static int rows_at_top(int rows)
    {
        for (int d = 0; d < top_depth; d++)
            rows = (rows + 1) / 2;
        return rows;
    }

    // The tables for a screen `height` rows high; once at start-up.
    static void setup(int height)
    {
        const int need = pieces_below(height);
        if (need > piece_capacity) {
            std::free(pieces);
            pieces = static_cast<Piece*>(std::malloc(sizeof(Piece) * size_t(need)));
            piece_capacity = pieces ? need : 0;
        }
        const int need_tiles = tiles_below(height);
        if (need_tiles > tile_capacity) {
            std::free(tiles);
            tiles = static_cast<Tile*>(std::malloc(sizeof(Tile) * size_t(need_tiles)));
            tile_capacity = tiles ? need_tiles : 0;
        }
        if (!subtrees)
            subtrees =
                static_cast<Subtree*>(std::malloc(sizeof(Subtree) * size_t(1 << (2 * top_depth))));
        // Without all three the render is serial: none is kept for nothing.
        if (!pieces || !tiles || !subtrees) {
            std::free(pieces);
            std::free(tiles);
            std::free(subtrees);
            pieces = nullptr;
            tiles = nullptr;
            subtrees = nullptr;
            piece_capacity = tile_capacity = 0;
        }
    }

    static bool fits(int height)
    {
        return pieces && tiles && subtrees && pieces_below(height) <= piece_capacity &&
               tiles_below(height) <= tile_capacity;
    }

    // Takes a tile over as a subtree to walk later (true), or leaves it to
    // the lockstep.
    static bool defer(const Tile& t)
    {
        if (!walk || !walk->top || t.py1 - t.py0 > top_rows)
            return false;
        Subtree& s = subtrees[subtree_count++];
        s.root = t;
        s.first = walk->next;
        s.end = s.first + pieces_below(t.py1 - t.py0);
        s.first_tile = walk->next_tile;
        s.end_tile = s.first_tile + tiles_below(t.py1 - t.py0);
        walk->next = s.end;
        walk->next_tile = s.end_tile;
        return true;
    }

    // Finishes a leaf, or records it to be finished.
    static void leaf(const Tile& t)
    {
        tile_counters.finished++;
        // A tile without columns writes nothing, calls nothing, leaves the hint.
        if (t.px1 <= t.px0 || t.py1 <= t.py0)
            return;
        if (!walk) {
            P::finish_leaf(t);
            return;
        }
        if (walk->next_tile >= walk->end_tile)
            std::abort(); // the bound in tiles_below is wrong
        tiles[walk->next_tile] = t;
        const int band = P::band_rows(t.py1 - t.py0);
        for (int first = t.py0; first < t.py1; first += band) {
            if (walk->next >= walk->end)
                std::abort(); // the bound in pieces_below is wrong
            Piece& p = pieces[walk->next++];
            p.tile = walk->next_tile;
            p.first = first;
            p.end = std::min(first + band, t.py1);
            p.used = true;
        }
        walk->next_tile++;
    }

    static void walk_subtree(int index, void*)
    {
        Subtree& s = subtrees[index];
        const TileCountersAside aside;
        Walk w{s.first, s.end, s.first_tile, s.end_tile, false};
        walk = &w;
        tile_lockstep<P>(s.root);
        walk = nullptr;
        for (int k = w.next; k < s.end; k++)
            pieces[k].used = false;
        s.counters = tile_counters;
    }

    static void finish_piece(int k, void*)
    {
        Piece& p = pieces[k];
        if (!p.used || vpc_render_stop())
            return;
        const TileCountersAside aside;
        const Piece* before = p.previous < 0 ? nullptr : &pieces[p.previous];
        const uint8_t hint =
            P::predict(before ? &tiles[before->tile] : nullptr, before ? before->end : 0, entry_hint);
        p.predicted = P::mispredict() ? uint8_t(!hint) : hint;
        const KernelCountsAside kernel;
        inside_hint = p.predicted;
        P::finish(tiles[p.tile], p.first, p.end);
        p.exit = inside_hint;
        p.counts = kernel_counts();
    }

    // In the serial order, with the real hint: keep each piece finished with
    // it, finish the others again (they rewrite all their own pixels).
    static TileParallelFigures carry(int count)
    {
        uint8_t hint = entry_hint;
        uint64_t finished = 0, redone = 0;
        // A stopped render's pieces may be unfinished: none is done again.
        for (int k = 0; k < count && !vpc_render_stop(); k++) {
            const Piece& p = pieces[k];
            if (!p.used)
                continue;
            finished++;
            const uint8_t enters = P::enters_with(hint);
            if (p.predicted == enters && !P::mispredict()) {
                KernelCounts c = kernel_counts();
                c += p.counts;
                kernel_set_counts(c);
                hint = p.exit;
                continue;
            }
            redone++;
            inside_hint = enters;
            P::finish(tiles[p.tile], p.first, p.end);
            hint = inside_hint;
        }
        inside_hint = hint;
        return {finished, redone};
    }

    // The whole tree from the root on every processor.
    static TileParallelFigures render(const Tile& root, int height)
    {
        entry_hint = inside_hint;
        top_rows = rows_at_top(height);
        subtree_count = 0;
        Walk top{0, piece_capacity, 0, tile_capacity, true};
        walk = &top;
        tile_lockstep<P>(root);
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
        return carry(top.next);
    }
};
