#pragma once
// traceview's renderer: boundary tracing of equal-count regions.

// Allocates the count buffer once, at start-up, after the screen is open.
void trace_setup();
// Draws the whole View on the cleared screen.
void trace_render();
