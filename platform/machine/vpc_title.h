#pragma once
// The title the program gives its window (INT 2Fh AX = 168Eh), kept for the
// window to show and for the tests to read.
#include <cstdint>
#include <string>

#include "platform/vpc.h"

void vpc_title_reset();
void vpc_int2f(RealModeRegs* r);
// Any thread: the last title set ("" before the first) and a number that
// changes with every title set.
std::string vpc_title();
uint32_t vpc_title_generation();
