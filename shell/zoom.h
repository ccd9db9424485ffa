#pragma once
// The zoom by two on the current window; the explorer's actions call it.

// nullptr when it zoomed; otherwise why the window stayed as it was.
const char* zoom_in(int x, int y);
void zoom_out(int x, int y);
