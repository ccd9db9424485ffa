#pragma once
// Lets a test watch the program end in-process: set exit_status to -1, install
// exit_hook with vpc_set_exit_hook, and call the code under
// `if (setjmp(exit_jump) == 0)`; an exit lands back there with its status.
#include <csetjmp>

inline std::jmp_buf exit_jump;
inline int exit_status;

inline void exit_hook(int status)
{
    exit_status = status;
    std::longjmp(exit_jump, 1);
}
