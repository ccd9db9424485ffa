#pragma once
// The endless render cycle: clear, timed render, read-out, zoom.
#include <cstddef>
#include <cstdint>

extern double elapsed_secs; // seconds of the last render, modulo 60

// `prepare` (or nullptr) runs after each derivation of the frame, before
// the render.
[[noreturn]] void render_cycle(void (*render)(), void (*prepare)());

// The parts of one turn, for the tests.
double cycle_elapsed_secs(uint32_t start, uint32_t end);
void cycle_format_readout(double secs, char* text, size_t size);
