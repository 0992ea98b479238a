#pragma once
// The colour choice done the plain way, kept beside the tests as the reference that the
// program's choice and mapping are compared with: each box sorted afresh, every point
// looked at in every refinement pass, and every colour of the set tried for each nearest
// colour. It shares the program's histogram, points, the steps around the box split and the
// colour set.
#include <cstdint>

#include "image/image.h"

// ChooseColours, from what was counted.
int16_t ReferenceChooseColours(int16_t colours, PaletteEntry* chosen);
// BeginColourMapping and MapColourRow, to the colour set the last choice (or UseColours) made.
void ReferenceBeginColourMapping(int16_t width, int16_t diffuse);
void ReferenceMapColourRow(const uint8_t* rgb, uint8_t* indices, int16_t count);
