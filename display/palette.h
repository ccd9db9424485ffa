#pragma once
// The hardware palette (the VGA DAC) and the colour-map file that fills it.

void palette_set_entry(int index, int red, int green, int blue);
// Loads 256 entries from the named file; on any failure reports on standard
// error, returns to text mode and ends the program with status 1.
void colormap_load(const char* name);
