#pragma once
// Both viewers' records, for the programs that read either's command line.
#include "programs/tileview.h"
#include "programs/traceview.h"

inline const Program* const viewer_programs[] = {&tileview_program, &traceview_program};
