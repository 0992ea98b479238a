#pragma once
// The progress picture of a load.
#include <cstdint>

// Draws a decoded row (a row image: header, then pixels) at screen row y while loading.
int16_t ShowProgressRow(uint8_t* rowImage, int16_t x, int16_t y, uint16_t count);
