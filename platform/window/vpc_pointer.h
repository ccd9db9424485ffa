#pragma once
// The pointer's place over a window, asked of the desktop itself.
#include <SDL.h>

// Window pixels; false where the desktop cannot be asked (then use SDL's).
bool vpc_desktop_pointer(SDL_Window* window, int* x, int* y);
// Where a button went down or up, from the X server's own event, which SDL
// hands on (as SDL_SYSWMEVENT, once enabled) just before its button event:
// the pointer may have moved on since, and SDL's copy can be stale. False
// for any other event.
bool vpc_x_button_place(const SDL_Event& e, int* x, int* y);
