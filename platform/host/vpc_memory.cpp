// What memory the process may still take: its limits and the host's.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/vpc.h"

namespace {

// A limit's room left beside what it counts now; INT64_MAX unlimited.
int64_t room(int resource, int64_t used)
{
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return INT64_MAX;
    const int64_t most = int64_t(limit.rlim_cur);
    return most > used ? most - used : 0;
}

// The host's MemAvailable (what it can give without swapping), INT64_MAX
// when it does not say.
int64_t host_available()
{
    std::FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f)
        return INT64_MAX;
    char line[256];
    long long kib = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "MemAvailable: %lld kB", &kib) == 1)
            break;
    std::fclose(f);
    return kib < 0 ? INT64_MAX : int64_t(kib) << 10;
}

} // namespace

int64_t vpc_memory_free()
{
    // statm: the address space's size and the data's (with the stack), in pages.
    long long size = 0, resident = 0, shared = 0, text = 0, lib = 0, data = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lld %lld %lld %lld %lld %lld", &size, &resident, &shared, &text, &lib,
                        &data) != 6)
            size = data = 0;
        std::fclose(f);
    }
    const int64_t page = sysconf(_SC_PAGESIZE);
    int64_t most = host_available();
    for (const int64_t r : {room(RLIMIT_AS, size * page), room(RLIMIT_DATA, data * page)})
        most = r < most ? r : most;
    return most;
}
