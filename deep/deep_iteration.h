#pragma once
// One iteration of the 80-bit deep kernel, written once for its blocks
// (deep_kernel.cpp) and the far kernel's blocks of plain values (far.cpp).
// re(k) and im(k) load the reference's point k.
#include <cstdint>

// d' = (2Z + d) d + dc from the full value z = Z_m + d: 2Z + d is z + Z_m.
template <class Re, class Im>
[[gnu::always_inline]] inline void
deep_iteration_difference(Re re, Im im, long double zr, long double zi, long double dr, long double di,
                          int64_t m, long double dcr, long double dci, long double& nr, long double& ni)
{
    const long double tr = zr + re(m), ti = zi + im(m);
    nr = (tr * dr - ti * di) + dcr;
    ni = (tr * di + ti * dr) + dci;
}

enum class DeepRebase : uint8_t { none, near_zero, end };

// Then m on, z' = Z' + d', s = |z'|^2, and the rebase to z' against Z_0 = 0
// where |z'| < |d'| or at the reference's end, unless a settled reference
// goes round its period there (wrap: back by whole periods).
template <class Re, class Im>
[[gnu::always_inline]] inline DeepRebase
deep_iteration_advance(Re re, Im im, long double nr, long double ni, int64_t& m, int64_t last,
                       int64_t wrap, long double& zr, long double& zi, long double& dr,
                       long double& di, long double& s)
{
    m++;
    zr = re(m) + nr;
    zi = im(m) + ni;
    s = zr * zr + zi * zi;
    const bool near_zero = s < nr * nr + ni * ni;
    if (m == last && !near_zero)
        m -= wrap;
    if (near_zero || m == last) {
        dr = zr;
        di = zi;
        m = 0;
        return near_zero ? DeepRebase::near_zero : DeepRebase::end;
    }
    dr = nr;
    di = ni;
    return DeepRebase::none;
}
