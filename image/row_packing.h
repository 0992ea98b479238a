#pragma once
// Rows of one byte a pixel packed for the image blit of 1-, 2- and 4-bit displays: the
// progress picture and the view's rows both go through them.
#include <cstdint>

constexpr uint16_t PackedRowBytes = 4092;
extern uint8_t packedRow[4 + PackedRowBytes];   // header room, then packed data

// 1-bit rows: bit 7 - (j mod 8) of byte j / 8 is set for a non-zero pixel j.
void PackRowMono(uint8_t* destination, const uint8_t* source, uint16_t n);
// 16-colour rows: 2 x total pixels as four plane rows of total / 4 bytes, plane 0
// first (callers pass total = 4 x ceil(n / 8)). Pixels from `count` on are not read
// and count as 0; by default every pixel of the last group is read.
void PackRowPlanes(uint8_t* destination, const uint8_t* source, uint16_t total,
                   uint16_t count = 0xFFFF);
// The four-colour mode (640 x 350, 2 bits per pixel): n pixels as two plane rows of
// ceil(n / 8) bytes, plane 0 (bit 0 of each pixel) first. Returns the bytes written.
uint16_t PackRowTwoPlanes(uint8_t* destination, const uint8_t* source, uint16_t n);

// The packers take 32 pixels a step where the processor has 32-byte vectors (AVX2),
// else 16 (SSE2); tests turn this off to check the narrower path too.
extern bool packWideVectors;
