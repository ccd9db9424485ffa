#pragma once
// The reference for the deep kernel's pictures: every pixel iterated in MPFR
// at the view's precision, in the shallow kernel's blocks of eight with its
// escape test and count, without a cycle test.
#include <vector>

#include "deep/mp.h"

// The count of c = (cr, ci) as traceview's kernel defines it, for max_iter.
int brute_count(const Mp& cr, const Mp& ci, mpfr_prec_t prec);

// Counts of every pixel of the current deep view on a width x height screen,
// row by row, at the exact point minr + x step_r, neg_maxi + y step_i.
std::vector<int> brute_picture(int width, int height);
// The same at every `stride`-th pixel of every `stride`-th row, from (0, 0);
// brute_sampled picks those pixels out of a whole picture.
std::vector<int> brute_samples(int width, int height, int stride);
std::vector<int> brute_sampled(const std::vector<int>& picture, int width, int height, int stride);

// How a picture compares with the brute force: the share of equal pixels and
// the largest 4-connected patch of differing ones (a glitch).
struct Agreement {
    double equal;
    int largest_patch;
    double within3; // share within 3 counts
};
Agreement agreement(const std::vector<int>& a, const std::vector<int>& b, int width, int height);
