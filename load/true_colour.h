#pragma once
// True-colour images (16, 24 and 32 bits per pixel): the decoder hands over each row as
// red, green and blue bytes, and the load turns it into display indices. The display
// colours are chosen from the whole picture, so such a load reads the image twice: a
// first pass only counts the colours, the second stores the rows.
#include <cstdint>

// 1 for an image of 16, 24 or 32 bits per pixel: a true-colour image.
int16_t IsTrueColourImage();

// Where a decoder writes the current row of a true-colour image: 3 bytes a pixel, red,
// green, blue, 8 bits each, with room for the image's width and 64 pixels more. Valid
// after AllocateRowStore.
extern uint8_t* trueColourRow;

// Which pass of a true-colour load runs: 1 counts the colours, 2 stores the rows; 0 for
// a paletted image. Set by the load driver.
extern uint16_t trueColourPass;

// Hands the row in trueColourRow (count pixels) over at the current row: counted in the
// first pass; in the second turned into display indices, stored and shown. 1 when done,
// 0 when the store failed.
int16_t DeliverTrueColourRow(int16_t count);

void ResetTrueColour();
