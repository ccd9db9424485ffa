#pragma once
// The title the program gives its window (INT 2Fh AX = 168Eh), kept for the
// window to show and for the tests to read; and the text the program puts on
// the desktop's clipboard, which the window hands on.
#include <cstdint>
#include <string>

#include "platform/vpc.h"

void vpc_title_reset();
void vpc_int2f(RealModeRegs* r);
// Any thread: the last title set ("" before the first) and a number that
// changes with every title set.
std::string vpc_title();
uint32_t vpc_title_generation();

// Any thread: the clipboard's text and a number that changes with every set.
void vpc_clipboard_set(const std::string& text);
std::string vpc_clipboard_text();
uint32_t vpc_clipboard_generation();
