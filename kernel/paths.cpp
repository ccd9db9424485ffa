// The render paths' switches: their storage, in a file of its own so that a
// stand-in kernel links beside it.
#include "kernel/paths.h"

RenderPaths render_paths;
