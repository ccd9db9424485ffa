#pragma once
// State shared by the shell and the renderers: the settings fixed at start-up,
// beside the View (view/view.h).
#include "view/view.h"

extern bool verbose;
extern const char* colormap_name; // nullptr when no -c was given
extern int vbe_mode;
