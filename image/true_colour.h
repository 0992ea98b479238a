#pragma once
// True-colour images (16, 24 and 32 bits per pixel): the decoder hands over each row as
// red, green and blue bytes, and the load turns it into display indices. The display
// colours are chosen from the whole picture, so such a load reads the image twice: a
// first pass only counts the colours, the second stores the rows.
#include <cstdint>

#include "image/image.h"

// 1 for an image of 16, 24 or 32 bits per pixel: a true-colour image.
int16_t IsTrueColourImage();

// Where a decoder writes the current row of a true-colour image: 3 bytes a pixel, red,
// green, blue, 8 bits each, with room for the image's width and 64 pixels more. Valid
// after AllocateRowStore, which sizes it.
extern uint8_t* trueColourRow;

// Which pass of a true-colour load runs: 1 counts the colours, 2 stores the rows; 0 for
// a paletted image; TrueColourDirect for the one pass of a direct-colour display, which
// stores the rows in their own colours. AllocateRowStore starts a true-colour image at 1; the load driver
// moves it to 2 (BeginTrueColourMapping) and rewinds the decoder.
extern uint16_t trueColourPass;
constexpr uint16_t TrueColourDirect = 3;

// 1 (the default): the second pass spreads each pixel's error onto its neighbours; 0:
// nearest colours alone. Kept from load to load; the D key toggles it.
extern uint16_t trueColourDiffusion;

// Between the passes: chooses the display's colours from what the first pass counted
// (256 or 16, loaded into the palette and the DAC; black and white, or the four greys,
// on the monochrome displays) and starts the mapping of the second pass.
LoadStatus BeginTrueColourMapping();

// The row in trueColourRow (count pixels) in the first pass: its colours counted, and
// with preview 1 its pixels into the row buffer in the fixed palette of the preview.
void CountTrueColourRow(int16_t count, int16_t preview);
// The same row into the row buffer in the preview's colours alone, not counted: a row
// the first pass shows before it comes to count it (an interlace pass's).
void PreviewTrueColourRow(int16_t count);
// The row in trueColourRow (count pixels) in the second pass: into display indices in
// the row buffer, the pixels past count 0.
void MapTrueColourRow(int16_t count);

void ResetTrueColour();
