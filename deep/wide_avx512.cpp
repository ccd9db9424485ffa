// The lanes' loop for processors with AVX-512: this file alone is compiled
// for them, and runs only where cpuid says so.
#include "deep/wide_body.h"

void deep_wide_run_avx512(const DeepWideTables& t, DeepWideJob* jobs, int count)
{
    wide_run(t, jobs, count);
}
