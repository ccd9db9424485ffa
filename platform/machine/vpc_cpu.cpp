// The processors behind vpc_run_jobs: worker threads of our own, started
// once with a stack the renderer is known to need, handing out jobs one at a
// time from a shared counter. An idle worker spins only briefly, then sleeps
// on a futex, so that it never takes a processor from the render itself or
// from the machine's other work while the program waits for the mouse.
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/machine/vpc_machine.h"

namespace {

constexpr int max_cpus = 256;
// How long an idle worker looks for the next batch before it sleeps: long
// enough to bridge the serial steps between a render's batches, short enough
// to cost nothing measurable while the program waits for a click.
constexpr int64_t idle_spin_ns = 50000;

int cpus = 0; // 0 until first asked: the default
thread_local constinit int cpu_index = 0;

// One batch at a time. The fields below `lock` change only under it, while
// no worker is inside a batch; workers read them after taking the lock.
struct Team {
    std::mutex lock;
    int started = 0; // workers running: processors 1 .. started
    bool start_failed = false;
    VpcJob job = nullptr;
    void* context = nullptr;
    int count = 0, size = 0;             // jobs, and processors taking part (caller included)
    bool closed = true;                  // every job of the batch is done: stay out
    int inside = 0;                      // workers between joining and leaving
    std::atomic<uint32_t> generation{0}; // one more for every batch
    std::atomic<int> next{0}, done{0}, left{0};
};
constinit Team* team = nullptr;

Team& the_team()
{
    // Never destroyed: sleeping workers outlive every static destructor.
    if (!team)
        team = new Team;
    return *team;
}

int64_t now_ns()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Waits for a batch after `seen`: a short spin, then asleep on the futex.
void await_batch(Team& t, uint32_t seen)
{
    const int64_t until = now_ns() + idle_spin_ns;
    while (t.generation.load(std::memory_order_acquire) == seen) {
        for (int k = 0; k < 64; k++)
            __builtin_ia32_pause();
        if (now_ns() > until) {
            t.generation.wait(seen, std::memory_order_acquire);
            return;
        }
    }
}

int host_cpus()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    int n = CPU_COUNT(&set);
    return n < 1 ? 1 : n > max_cpus ? max_cpus : n;
}

void take_jobs(Team& t, VpcJob job, void* context, int count)
{
    for (int i; (i = t.next.fetch_add(1, std::memory_order_relaxed)) < count;) {
        job(i, context);
        if (t.done.fetch_add(1, std::memory_order_acq_rel) + 1 == count)
            t.done.notify_one();
    }
}

void* worker(void* argument)
{
    Team& t = the_team();
    cpu_index = int(reinterpret_cast<intptr_t>(argument));
    uint32_t seen = 0;
    for (;;) {
        await_batch(t, seen);
        std::unique_lock<std::mutex> hold(t.lock);
        seen = t.generation.load(std::memory_order_relaxed);
        if (t.closed || cpu_index >= t.size)
            continue;
        t.inside++;
        VpcJob job = t.job;
        void* context = t.context;
        int count = t.count;
        hold.unlock();
        take_jobs(t, job, context, count);
        hold.lock();
        if (--t.inside == 0 && t.closed) {
            t.left.fetch_add(1, std::memory_order_release);
            t.left.notify_one();
        }
    }
}

// Starts workers up to processor n - 1; returns how many processors run.
int start_workers(Team& t, int n, int* error)
{
    std::lock_guard<std::mutex> hold(t.lock);
    *error = 0;
    if (t.start_failed)
        return t.started + 1 < n ? t.started + 1 : n;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, size_t(vpc_worker_stack_mib) << 20);
    while (t.started + 1 < n) {
        pthread_t thread;
        *error =
            pthread_create(&thread, &attr, worker, reinterpret_cast<void*>(intptr_t(t.started + 1)));
        if (*error != 0) {
            t.start_failed = true;
            break;
        }
        t.started++;
    }
    pthread_attr_destroy(&attr);
    return t.started + 1 < n ? t.started + 1 : n;
}

} // namespace

void vpc_set_cpu_count(int count) { cpus = count < 0 ? 0 : count > max_cpus ? max_cpus : count; }

int vpc_cpu_count()
{
    if (cpus == 0)
        cpus = host_cpus();
    return cpus;
}

bool vpc_cpu_start()
{
    const int n = vpc_cpu_count();
    int error = 0;
    int running = start_workers(the_team(), n, &error);
    if (running == n)
        return true;
    std::fprintf(stderr, "vpc: %d of %d processors could start (%s); rendering on %d\n", running, n,
                 std::strerror(error), running);
    cpus = running;
    return false;
}

void vpc_run_jobs(int count, VpcJob job, void* context)
{
    int n = vpc_cpu_count();
    if (n > 1 && count > 1) {
        int error = 0;
        n = start_workers(the_team(), n < count ? n : count, &error);
    }
    if (n == 1 || count <= 1) {
        for (int i = 0; i < count; i++)
            job(i, context);
        return;
    }
    Team& t = the_team();
    {
        std::lock_guard<std::mutex> hold(t.lock);
        t.job = job;
        t.context = context;
        t.count = count;
        t.size = n;
        t.next.store(0, std::memory_order_relaxed);
        t.done.store(0, std::memory_order_relaxed);
        t.closed = false;
        t.generation.fetch_add(1, std::memory_order_release);
    }
    t.generation.notify_all();
    take_jobs(t, job, context, count);
    for (int d; (d = t.done.load(std::memory_order_acquire)) < count;)
        t.done.wait(d, std::memory_order_acquire);
    // Workers still inside are on their way out; the batch's fields stay
    // until the last has left, so none reads the next batch's halfway.
    std::unique_lock<std::mutex> hold(t.lock);
    t.closed = true;
    if (t.inside > 0) {
        int before = t.left.load(std::memory_order_relaxed);
        hold.unlock();
        t.left.wait(before, std::memory_order_acquire);
        hold.lock();
    }
}

int vpc_cpu_index() { return cpu_index; }
