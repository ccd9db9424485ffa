#pragma once
// What the kernel's entries share: the overshoot correction and how a
// tileview call's blocks and count follow from its start.
#include <bit>
#include <cstdint>

#include "kernel/kernel.h"

// Entry i: the number of binary digits of i. Indexed by the double exponent
// of |z|^2 over 8, it gives the iterations of a block made after the escape.
struct OvershootTable {
    uint8_t t[256];
    constexpr OvershootTable() : t{}
    {
        for (int i = 0; i < 256; i++)
            t[i] = uint8_t(std::bit_width(unsigned(i)));
    }
};
inline constexpr OvershootTable overshoot_table;

// Iterations of the last block made after the escape.
inline int overshoot(long double s)
{
    uint64_t bits = std::bit_cast<uint64_t>(double(s));
    int e = int((bits >> 52) & 0x7FF) - 1023;
    return overshoot_table.t[(e >> 3) & 0xFF];
}

// Blocks a tileview call runs at most; 0 or less when not even one fits.
inline int64_t kernel_blocks(int start)
{
    int64_t n = max_iter;
    return start == 0 ? n >> 3 : (n - start + 7) >> 3;
}

// The count of a tileview call that escaped after b blocks, |z|^2 = s.
inline int kernel_escape_count(int start, int64_t b, long double s)
{
    int64_t n = max_iter;
    return start == 0 ? int(n % 8 + 8 * b - overshoot(s)) : int(start + 1 + 8 * b - overshoot(s));
}

// How a call's loop ended: the blocks done, the one that ended it included,
// and |z|^2 at the escape test that ended it.
struct KernelOutcome {
    KernelEnd end;
    int64_t blocks_done;
    long double s;
};

// Settles the hint as the call's end says (kernel_hint_after); the blocks
// done on escape with *s = |z|^2, 0 otherwise.
inline int64_t kernel_settle(const KernelOutcome& o, long double* s)
{
    inside_hint = kernel_hint_after(o.end, inside_hint);
    if (o.end != KernelEnd::escaped)
        return 0;
    *s = o.s;
    return o.blocks_done;
}
