// traceview: the Mandelbrot set by tracing the boundaries of equal counts.
#include "programs/traceview.h"

int program_main(int argc, char** argv) { shell_run(traceview_program, argc, argv); }
