#pragma once
// The pointer's place over a window, asked of the desktop itself.
#include <SDL.h>

// Window pixels; false where the desktop cannot be asked (then use SDL's).
bool vpc_desktop_pointer(SDL_Window* window, int* x, int* y);
