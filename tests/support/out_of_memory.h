#pragma once
// A run short of memory, in a child process: what it says and its status.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>

#include "platform/machine/vpc_machine.h"

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_SANITIZER 1
#endif
#endif

// Runs `step` on a fresh machine under an address space of 512 MiB, which
// it must exhaust: expects status 4 and standard error matching `said`.
// Skipped under a sanitizer, whose allocator lives under no such limit.
template <class Step>
void expect_out_of_memory(Step step, const char* said)
{
#ifdef UNDER_SANITIZER
    (void)step;
    (void)said;
    GTEST_SKIP() << "the sanitizer's allocator does not live under an address-space limit";
#else
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    auto under_limit = [&] {
        vpc_machine_reset(VpcConfig{});
        rlimit limit{512u << 20, 512u << 20};
        setrlimit(RLIMIT_AS, &limit);
        step();
        std::exit(0);
    };
    EXPECT_EXIT(under_limit(), testing::ExitedWithCode(4), said);
#endif
}
