// vpc_run_jobs: every job once, whatever the processors; one processor runs
// them in order on the caller's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/machine/vpc_machine.h"
#include "platform/vpc.h"

namespace {

// runs is atomic because jobs on several threads count into it; order needs no lock because only
// the caller's thread appends. Build it on the thread that calls vpc_run_jobs, since the
// constructor notes that thread as the caller.
struct Record {
    std::vector<std::atomic<int>> runs;
    std::vector<int> order;
    std::thread::id caller;
    std::atomic<bool> elsewhere{false};
    explicit Record(int n) : runs(size_t(n)), caller(std::this_thread::get_id()) {}
};

void job(int index, void* context)
{
    auto* r = static_cast<Record*>(context);
    r->runs[size_t(index)]++;
    if (std::this_thread::get_id() != r->caller)
        r->elsewhere = true;
    else if (r->order.size() < 64)
        r->order.push_back(index);
}

TEST(VpcCpu, EveryJobOnceOnAnyNumberOfProcessors)
{
    // The counts cover an empty batch, fewer jobs than processors and far more.
    for (int cpus : {1, 2, 3, 15, 256})
        for (int count : {0, 1, 2, 7, 1000}) {
            vpc_set_cpu_count(cpus);
            EXPECT_EQ(vpc_cpu_count(), cpus);
            Record r(count);
            vpc_run_jobs(count, job, &r);
            for (int k = 0; k < count; k++)
                ASSERT_EQ(r.runs[size_t(k)], 1) << cpus << " processors, job " << k << " of " << count;
        }
    // The count outlives the test, so each test puts back the host's default with 0.
    vpc_set_cpu_count(0);
}

TEST(VpcCpu, OneProcessorRunsInOrderOnTheCaller)
{
    vpc_set_cpu_count(1);
    Record r(50);
    vpc_run_jobs(50, job, &r);
    EXPECT_FALSE(r.elsewhere);
    // All 50 fit under the cap of 64 that job() puts on order, so nothing is cut from the
    // sequence.
    ASSERT_EQ(r.order.size(), 50u);
    for (int k = 0; k < 50; k++)
        EXPECT_EQ(r.order[size_t(k)], k);
    vpc_set_cpu_count(0);
}

// Per-processor state indexed by vpc_cpu_index() is never shared by two jobs
// running at once.
struct Slots {
    int cpus;
    // One slot for each possible index; 256 is the highest count vpc_set_cpu_count grants, as the
    // last test checks.
    std::atomic<int> busy[256] = {};
    std::atomic<bool> out_of_range{false}, shared{false};
};

void slot_job(int, void* context)
{
    auto* s = static_cast<Slots*>(context);
    const int index = vpc_cpu_index();
    // Leaves before touching busy, which a bad index could overrun.
    if (index < 0 || index >= s->cpus) {
        s->out_of_range = true;
        return;
    }
    // exchange returns the old value, so a 1 means another job still occupies this slot.
    if (s->busy[index].exchange(1))
        s->shared = true;
    // Holds the slot for a while, giving other threads a chance to run into it if indexes were
    // shared.
    for (int k = 0; k < 20; k++)
        std::this_thread::yield();
    s->busy[index] = 0;
}

TEST(VpcCpu, EachRunningJobHasAProcessorOfItsOwn)
{
    for (int cpus : {1, 2, 3, 15}) {
        vpc_set_cpu_count(cpus);
        Slots s;
        s.cpus = cpus;
        vpc_run_jobs(2000, slot_job, &s);
        EXPECT_FALSE(s.out_of_range) << cpus << " processors";
        EXPECT_FALSE(s.shared) << cpus << " processors";
        EXPECT_EQ(vpc_cpu_index(), 0) << "outside a batch";
    }
    vpc_set_cpu_count(0);
}

TEST(VpcCpu, CountIsClampedAndDefaultsToTheHost)
{
    vpc_set_cpu_count(0);
    int host = vpc_cpu_count();
    EXPECT_GE(host, 1);
    EXPECT_LE(host, 256);
    // hardware_concurrency may return 0 when the number is unknown; the limit is then 256.
    EXPECT_LE(host, int(std::thread::hardware_concurrency() ? std::thread::hardware_concurrency() : 256));
    vpc_set_cpu_count(1000);
    EXPECT_EQ(vpc_cpu_count(), 256);
    vpc_set_cpu_count(0);
}

} // namespace
