#pragma once
// What both builds of the wide lanes read: the reference orbit and its
// bilinear steps in doubles, made by deep_wide_prepare.
#include <cstdint>

#include "deep/steps.h"

// d = A d + B dc over a level's iterations, for |d_re| + |d_im| below radius.
struct DeepWideStep {
    double ar, ai, br, bi, radius;
};

struct DeepWideTables {
    const double* re = nullptr; // Z_0 .. Z_last, rounded to doubles
    const double* im = nullptr;
    int64_t last = 0;
    int64_t period = 0, period_start = 0, wrap = 0; // as the 80-bit kernel takes them
    bool period_stop = true;
    bool cycle_test = true;
    bool trap_test = true;
    int levels = 0; // of steps; level j is 32 * 2^j iterations
    const DeepWideStep* level[48] = {};
    double widest = 0; // the largest radius of any step
    // Rescaled lanes: the orbit holds NaN where a point lies below
    // 2^deep_wide_small_exponent (a block that meets one goes on FarComplex
    // numbers), and the steps are the 80-bit table's for the lanes.
    bool scaled = false;
    const DeepSteps* wide_steps = nullptr;
};

// Reference points smaller than this are taken by FarComplex numbers on
// rescaled lanes: above it a plain difference loses at most 2^-60 of its
// size an iteration, so eight keep it far inside doubles' range.
constexpr int deep_wide_small_exponent = -60;

// The builds of the lanes' loop; the caller fills the tables.
void deep_wide_run_narrow(const DeepWideTables& t, DeepWideJob* jobs, int count);
void deep_wide_run_avx2(const DeepWideTables& t, DeepWideJob* jobs, int count);
void deep_wide_run_avx512(const DeepWideTables& t, DeepWideJob* jobs, int count);
