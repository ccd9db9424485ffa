// tileview: the Mandelbrot set by tile interpolation of sample orbits.
#include "display/screen.h"
#include "shell/program.h"
#include "shell/state.h"
#include "tile/tile.h"

namespace {

// The tile test compares against a tolerance per pixel of screen width.
void tileview_setup()
{
    tolerance_by_width = tolerance / screen.width;
}

} // namespace

extern const Program tileview_program = {
    "tileview",
    "vi:c:m:t:",
    10000,
    {-0.1049775673947832, -0.104977567381304, 0.9270413637758836, 0.9270413637859878},
    tileview_setup,
    tile_render,
};

int program_main(int argc, char** argv)
{
    shell_run(tileview_program, argc, argv);
}
