#pragma once
// The I key's picture: where the viewer chose the screen's colours (a true-colour image,
// an animation's colours, a paletted image whose colours D chose) the negative is each
// shown colour's complement, programmed into the DAC; a picture in its own palette, and
// any picture on a two- or four-colour display, has its indices inverted instead.
#include <cstdint>

// 1 when the display's colours are the viewer's choice for the picture loaded.
int16_t ColoursChosenByViewer();
// 1 while invert is on and the DAC shows the complements.
int16_t NegativeInDac();
// 1 while invert is on and the row transform inverts the indices.
int16_t InvertsIndices();
// The palette's entries for the display (16 or 256) into the DAC, each as its complement
// while NegativeInDac; nothing where display or image has fewer than 4 bits a pixel.
void ShowScreenColours();
// The complement of count colours (6-bit components, 0x00BBGGRR longs as the graphics
// library takes them) in place.
void ComplementColours(int32_t* colours, int16_t count);
