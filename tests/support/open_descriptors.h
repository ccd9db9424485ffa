#pragma once
// How many descriptors the process holds, to see that nothing leaks one.
#include <dirent.h>

// Out of line, so that its loop is not part of a caller that uses setjmp.
[[gnu::noinline]] inline int open_descriptors()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            n++;
        closedir(d);
    }
    return n;
}
