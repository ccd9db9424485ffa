#pragma once
// traceview's record: its options, defaults, start-up step and renderer, which
// the tests and the fuzzer read too.
#include "shell/program.h"
#include "trace/trace.h"

inline const Program traceview_program = {
    "traceview", "vi:c:m:d:o:", 152,     {-2.5, 1.5, -1.5, 1.5}, nullptr, 0,
    trace_setup, trace_render,  nullptr,
};
