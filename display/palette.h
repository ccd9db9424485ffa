#pragma once
// The hardware palette (the VGA DAC) and the colour-map file that fills it.

// Writes one DAC entry through its write index and data ports; the DAC keeps 6 bits.
void palette_set_entry(int index, int red, int green, int blue);
// Loads 256 entries from the named file; on any failure reports on standard
// error, returns to text mode and ends the program with status 1. Entries
// written before the failure stay written.
void colormap_load(const char* name);
