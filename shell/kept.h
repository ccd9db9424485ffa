#pragma once
// The last finished picture, kept as pixels with what drew it (the View, the
// limit, the colours' density and offset), so that a render stopped by a
// Backspace gives the picture before back at once instead of drawing it again.

// Takes the screen as it is now, with the View, limit and colours now.
void kept_take();
// Whether a finished picture is kept: before the first, no render is stopped.
bool kept_held();
// Whether the View, limit and colours now are the kept picture's.
bool kept_matches();
// The kept pixels back on the screen.
void kept_show();
