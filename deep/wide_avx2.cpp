// The lanes' loop for processors with AVX2: this file alone is compiled
// for them, and runs only where cpuid says so.
#include "deep/wide_body.h"

void deep_wide_run_avx2(const DeepWideTables& t, DeepWideJob* jobs, int count)
{
    wide_run(t, jobs, count);
}
