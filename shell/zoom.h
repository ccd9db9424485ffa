#pragma once
// The programs' own mouse pointer and the zoom by two around it.

// Draws the pointer, polls the mouse until a button is down and changes the
// View: left zooms in, right zooms out.
void zoom_interact();
void zoom_in(int x, int y);
void zoom_out(int x, int y);
