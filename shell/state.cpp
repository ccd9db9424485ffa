// The shared state's storage. Start-up fills in each program's defaults.
#include "shell/state.h"

View view{};
double step_r = 0;
double step_i = 0;

bool verbose = false;
const char* colormap_name = nullptr;
int vbe_mode = 0x101;
double tolerance = 0.1;
double tolerance_by_width = 0;
