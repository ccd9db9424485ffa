// The processors behind vpc_run_jobs. Batches run on OpenMP's dynamic
// schedule: libgomp keeps its team between batches, so a batch allocates
// nothing and wakes threads that are still spinning from the last one.
// Sanitizer builds that cannot see into libgomp define VPC_JOBS_ON_THREADS
// and run each batch on threads of their own instead.
#include <sched.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/vpc_machine.h"

#ifndef VPC_JOBS_ON_THREADS
#include <omp.h>
#endif

namespace {

constexpr int max_cpus = 256;
int cpus = 0;   // 0 until first asked: the default
#ifdef VPC_JOBS_ON_THREADS
thread_local constinit int cpu_index = 0;
#endif

int host_cpus()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    int n = CPU_COUNT(&set);
    return n < 1 ? 1 : n > max_cpus ? max_cpus : n;
}

} // namespace

void vpc_set_cpu_count(int count)
{
    cpus = count < 0 ? 0 : count > max_cpus ? max_cpus : count;
}

int vpc_cpu_count()
{
    if (cpus == 0)
        cpus = host_cpus();
    return cpus;
}

void vpc_run_jobs(int count, VpcJob job, void* context)
{
    const int n = vpc_cpu_count();
    if (n == 1 || count <= 1) {
        for (int i = 0; i < count; i++)
            job(i, context);
        return;
    }
#ifdef VPC_JOBS_ON_THREADS
    std::atomic<int> next{0};
    auto work = [&](int index) {
        cpu_index = index;
        for (int i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;)
            job(i, context);
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < n && t < count; t++)
        helpers.emplace_back(work, t);
    work(0);
    for (std::thread& h : helpers)
        h.join();
#else
    // Always the full team: a team of another size would be allocated anew.
#pragma omp parallel for schedule(dynamic, 1) num_threads(n)
    for (int i = 0; i < count; i++)
        job(i, context);
#endif
}

int vpc_cpu_index()
{
#ifdef VPC_JOBS_ON_THREADS
    return cpu_index;
#else
    return omp_get_thread_num();
#endif
}
