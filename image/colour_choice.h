#pragma once
// The colour choice for pictures with more colours than the display shows (true-colour
// images, animations whose frames bring more than 256 colours, the thumbnail index):
// the colours are counted first, then the display's colours chosen from them, then each
// row mapped to display indices, with error diffusion when asked.
#include <cstdint>

#include "image/image.h"

// Empties the colour count.
void BeginColourChoice();
// Counts count pixels of red, green and blue bytes (8 bits each).
void CountColours(const uint8_t* rgb, int32_t count);
// Counts one colour (8-bit components) as weight pixels.
void CountWeightedColour(uint8_t red, uint8_t green, uint8_t blue, uint32_t weight);
// Chooses at most `colours` display colours (6-bit components, as the DAC takes them)
// for what was counted into chosen; the number chosen. A picture of no more distinct
// colours than that gets exactly its own colours, at the nearest 6-bit values.
int16_t ChooseColours(int16_t colours, PaletteEntry* chosen);
// Maps to a given set of display colours instead of chosen ones (black and white on a
// two-colour display).
void UseColours(const PaletteEntry* colours, int16_t count);
// Starts mapping rows of up to width pixels, top first; diffuse 1 spreads each pixel's
// error onto its neighbours, 0 takes the nearest colour alone.
void BeginColourMapping(int16_t width, int16_t diffuse);
// The next row: count pixels of red, green, blue bytes to display indices.
void MapColourRow(const uint8_t* rgb, uint8_t* indices, int16_t count);
