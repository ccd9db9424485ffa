#pragma once
// The shell's settings fixed at start-up by -v, -c and -m (the window itself
// is view/'s ViewState).
#include "view/view.h"

extern bool verbose;
extern const char* colormap_name; // nullptr when no -c was given
extern int vbe_mode;
