#pragma once
// Rows for the direct-colour modes: red, green and blue, or colour indices through the
// palette, into the pixels of the mode (8-8-8 exactly; 5-6-5 and 5-5-5 dithered, by error
// diffusion or by an ordered pattern).
#include <cstdint>

// Starts a load's rows for the direct-colour display: no error carried yet.
void BeginDirectColour();
// count pixels of red, green and blue (8 bits each) into the display's pixels at out.
// diffusion 1 spreads each pixel's error onto its neighbours, 0 dithers by a pattern.
void PackDirectRow(const uint8_t* rgb, uint8_t* out, uint16_t count, int16_t diffusion);
// count colour indices at row, in place, into the display's pixels of their palette
// colours (the row has room for count pixels of the display).
void ExpandIndexedRow(uint8_t* row, uint16_t count);
