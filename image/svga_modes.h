#pragma once
// The Super VGA's modes for an image: the 256-colour, 16-colour and direct-colour modes of
// the VESA BIOS, chosen by the image's depth and size within what the video memory holds.
#include <cstdint>

// 1 when the adapter has the VESA BIOS extensions.
int16_t SuperVgaPresent();
// 1 when the VGA's own modes show the image without reducing its colours: 1- and 2-bit
// images, 3- and 4-bit ones up to 640 x 480, 5- to 8-bit ones up to 320 x 200.
int16_t VgaShowsWithoutReduction();
// Sets the Super VGA mode the image takes: the smallest size of its depth that holds it
// (up to 1024 x 768 for an image no mode holds), else the largest smaller one the memory
// has; true colour in 16M colours, else 64K or 32K, else 256. The mode set, or 0 when
// the adapter has none of them.
int16_t SetSuperVgaModeForImage();
// The Super VGA mode the image would take, without setting it (0 when none).
int16_t SuperVgaModeForImage();
// The mode after `mode` for F8: the next one of the same size with more colours that the
// memory holds (16, 256, 32K, 64K, 16M; with indexedOnly 1 only 16 and 256), or `first`
// after the deepest and for a mode of no size of the list.
int16_t NextDeeperSuperVgaMode(int16_t mode, int16_t first, int16_t indexedOnly);
// 1 for the 15-, 16- and 24-bit modes, whose pixels are colour values, not indices.
int16_t IsDirectColourMode(int16_t bitsPerPixel);
