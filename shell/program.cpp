// The programs' names, as a path gives them.
#include <cstring>

#include "shell/program.h"

const char* after_last_slash(const char* path)
{
    // The result points into `path`: "bin/x" gives "x", and a path ending in a slash gives an
    // empty string.
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

const Program* program_named(const char* path, std::span<const Program* const> programs)
{
    for (const Program* p : programs)
        if (std::strcmp(after_last_slash(path), p->name) == 0)
            return p;
    return nullptr;
}
