#pragma once
// Reduction of decoded rows to the colours the display can show.
#include <cstdint>
#include "load/image.h"

extern uint8_t colourMap[256];
extern uint16_t colourMapBuilt;
extern PaletteEntry referenceColours[16];

int16_t ReduceRowColours(uint8_t* row, int16_t count);
// 1 when ReduceRowColours leaves every row as it is for this load's depths and palette.
int16_t RowColoursKept();
int16_t MapRowColours(uint8_t* row, int16_t count);
void BuildColourMap();
