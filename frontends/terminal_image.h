#pragma once
// Pictures for terminals that draw pixels: a sixel image, or the commands of the kitty
// graphics protocol. Both carry every pixel as it is: no scaling, no dithering.
#include <cstdint>
#include <string>
#include <vector>

// The decimal digits of value, as escape sequences carry numbers.
void AppendNumber(std::string& out, unsigned value);

// width x height palette indices, rows top first; palette holds 0x00RRGGBB.
struct IndexedPicture {
    int width, height;
    const uint8_t* indices;
    const uint32_t* palette;
    int colours;
};

// For a picture of more than 256 colours: 256 chosen to stand for them (palette, as
// 0x00RRGGBB) and the index of each pixel's nearest (indices).
void ChooseRegisters(const std::vector<uint32_t>& pixels, std::vector<uint8_t>& indices,
                     std::vector<uint32_t>& palette);

// Appends a sixel image (DCS ... ST) of the picture with padLeft columns and padTop rows
// of transparent pixels before it, so that it can start inside a character cell. The
// colour registers are given in percent, as sixel defines them: each component comes
// back within 2 levels of its 8-bit value.
void AppendSixel(std::string& out, const IndexedPicture& picture, int padLeft, int padTop);

// Appends the kitty graphics commands that send width x height 24-bit pixels (rgb, rows
// top first) compressed with zlib as image `id` and place it at the cursor, offset by
// (offsetX, offsetY) pixels inside that cell, without moving the cursor or asking for
// an answer. scratch is working memory kept between calls.
void AppendKittyImage(std::string& out, const uint8_t* rgb, int width, int height, int id,
                      int offsetX, int offsetY, std::vector<uint8_t>& scratch);
