#pragma once
// Rows and columns onto the screen.
#include <cstdint>

#include "image/row_packing.h"

int16_t OutputRow(uint8_t* pixels, uint16_t pos, uint16_t len, uint16_t f, int16_t scaledHeight);

// One pixel of colour c at (x, y) on a 16-colour EGA/VGA screen by direct plane
// write; leaves map mask 0Fh and bit mask FFh.
void PlaneWritePixel(int16_t x, int16_t y, uint8_t colour);
