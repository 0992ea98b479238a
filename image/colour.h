#pragma once
// Reduction of decoded rows to the colours the display can show.
#include <cstdint>
#include "image/image.h"

extern uint8_t colourMap[256];
extern uint16_t colourMapBuilt;
extern PaletteEntry referenceColours[16];

int16_t ReduceRowColours(uint8_t* row, int16_t count);
// 1 when ReduceRowColours leaves every row as it is for this load's depths and palette.
int16_t RowColoursKept();
int16_t MapRowColours(uint8_t* row, int16_t count);
void BuildColourMap();
// The same for a picture of the given depths rather than the load's (an animation's
// colour tables, mapped through the combined palette as an 8-bit image).
int16_t ReduceColoursOfDepths(uint8_t* row, int16_t count, int16_t imageBits, int16_t displayBits);
void BuildColourMapOfDepth(int16_t bits);
