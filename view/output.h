#pragma once
// Rows and columns onto the screen, and the packing the image blit wants.
#include <cstdint>

constexpr uint16_t PackedRowBytes = 4092;
extern uint8_t packedRow[4 + PackedRowBytes];   // header room, then packed data

int16_t OutputRow(uint8_t* pixels, uint16_t pos, uint16_t len, uint16_t f, int16_t scaledHeight);
void PackRowMono(uint8_t* destination, const uint8_t* source, uint16_t n);
void PackRowPlanes(uint8_t* destination, const uint8_t* source, uint16_t total);
