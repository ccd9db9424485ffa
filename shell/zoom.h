#pragma once
// The zoom by two and the move on the current window; the explorer's
// actions call them.

// nullptr when it zoomed; otherwise why the window stayed as it was.
const char* zoom_in(int x, int y);
void zoom_out(int x, int y);
// The window moved by dx, dy pixels (right and down for positive ones), its
// size kept: on doubles each bound moves by the pixels' steps, deep exactly.
void pan(int dx, int dy);
