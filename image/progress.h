#pragma once
// The progress picture of a load.
#include <cstdint>

// Draws a decoded row (a row image: header, then pixels) at screen row y while loading.
int16_t ShowProgressRow(uint8_t* rowImage, int16_t x, int16_t y, uint16_t count);
// The same for a row image of imageWidth pixels other than the load's image (a frame's
// part of an animation's screen), drawn from screen column x.
int16_t ShowProgressPixels(uint8_t* rowImage, int16_t x, int16_t y, uint16_t count, int16_t imageWidth);
