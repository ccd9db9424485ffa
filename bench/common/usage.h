#pragma once
// What each benchmark does with its command line before a long run starts:
// --help (or -h) prints the usage and ends; a word it does not know prints
// the usage on standard error and fails, instead of measuring for minutes.
#include <cstdio>
#include <cstdlib>
#include <cstring>

inline bool bench_asks_help(const char* word)
{
    return std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0;
}

[[noreturn]] inline void bench_usage(const char* usage, bool asked)
{
    std::fputs(usage, asked ? stdout : stderr);
    std::exit(asked ? 0 : 2);
}
