#pragma once
// Pixels packed several to a byte, first pixel in the most significant bits, spread to
// one byte a pixel: the 1-, 2- and 4-bit rows of bitmaps and PCX files alike.
#include <cstdint>

// count bytes of 8 one-bit pixels each to 8 x count bytes at pixels.
void UnpackBits(const uint8_t* source, uint32_t count, uint8_t* pixels);
// count bytes of 4 two-bit pixels each to 4 x count bytes.
void UnpackCrumbs(const uint8_t* source, uint32_t count, uint8_t* pixels);
// count bytes of 2 four-bit pixels each (high nibble first) to 2 x count bytes.
void UnpackNibbles(const uint8_t* source, uint32_t count, uint8_t* pixels);
