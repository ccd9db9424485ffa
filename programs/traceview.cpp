// traceview: the Mandelbrot set by tracing the boundaries of equal counts.
#include "shell/program.h"
#include "trace/trace.h"

extern const Program traceview_program = {
    "traceview", "vi:c:m:", 152, {-2.5, 1.5, -1.5, 1.5}, trace_setup, trace_render,
};

int program_main(int argc, char** argv)
{
    shell_run(traceview_program, argc, argv);
}
