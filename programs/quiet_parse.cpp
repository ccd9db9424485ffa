/*
 * Runs the shell's option parser with descriptor 1 pointed at /dev/null, then restores the real
 * standard output for the caller's answer.
 */
#include "programs/quiet_parse.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int quiet_parse_command_line(const Program& program, std::vector<std::string> words)
{
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    // Text already buffered must reach the real output before the descriptor changes under it.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (saved < 0 || null < 0 || dup2(null, STDOUT_FILENO) < 0) {
        // The close calls may overwrite errno, which the caller reports.
        const int e = errno;
        if (saved >= 0)
            close(saved);
        if (null >= 0)
            close(null);
        errno = e;
        return -1;
    }
    close(null);
    const int options_end = shell_parse_command_line(program, int(words.size()), argv.data());
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    return options_end;
}
