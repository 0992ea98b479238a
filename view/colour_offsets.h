#pragma once
// The red, green and blue offsets the colour keys add to the 16 colours of a 16-colour
// image, and their programming into the display.
#include <cstdint>

extern int16_t redOffset;
extern int16_t greenOffset;
extern int16_t blueOffset;

void ResetColourOffsets();
// The colour offsets on the 16 colours of a 16-colour image, as the colour keys set them.
void ApplyColourOffsets();
