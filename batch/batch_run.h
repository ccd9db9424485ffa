#pragma once
// Running a batch's units on this machine.
#include <vector>

#include "batch/batch_job.h"

// The processors this process may use.
int batch_available_cpus();

// Runs the units listed (skipping those whose file exists), `cpus`
// processors in all: as many units at once, each with VPC_CPUS, as fill them
// without oversubscribing. cpus_each > 0 fixes VPC_CPUS and runs one unit at
// a time; 0 leaves VPC_CPUS as the environment has it. Progress on standard
// error. False, said there, when a unit failed or a signal came.
bool batch_run(const BatchJob& job, const std::vector<long>& units, int cpus, bool one_at_a_time);

// Runs unit U alone on `cpus_each` processors and measures it: its seconds
// and its peak memory. False, said on standard error, when it failed.
bool batch_measure(const BatchJob& job, long unit, int cpus_each, double* seconds, long* peak_bytes);
