#pragma once
// The drawing loop: every visible row of the view, fetched, transformed and output,
// with a look at the keyboard after each row.
#include <cstdint>

int16_t DrawView();                 // 1 when a waiting key stopped it, else 0
int16_t TransformRow(uint16_t len);

// The parts of TransformRow, for its tests.
// Position of row sourceRow in screen rows (screen columns before the mirror of
// rotation 1); 0 when the row is left out at this zoom-out level, else 1.
int16_t PlaceRow(uint16_t* pos);
// The row's visible pixels, sampled or replicated, clipped to the screen width and
// inverted: *len (scaledWidth) becomes the pixel count. The result lies inside the
// stored row when nothing had to change, else in the transformed-row buffer.
uint8_t* BuildRowPixels(uint8_t* row, uint16_t* len);
// 1 when a waiting key lets the drawing go on (the 256-colour mode, or a key that
// moves towards an edge the view already touches).
int16_t DrawingIgnoresKey();
