// tileview: the Mandelbrot set by tile interpolation of sample orbits.
#include "programs/tileview.h"

int program_main(int argc, char** argv) { shell_run(tileview_program, argc, argv); }
