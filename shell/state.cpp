// The settings' storage. Start-up fills in each program's defaults.
#include "shell/state.h"

#include "display/screen.h"

bool verbose = false;
const char* colormap_name = nullptr;
int vbe_mode = screen_mode_sizes[0].mode;
