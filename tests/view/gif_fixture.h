#pragma once
// Pictures for the viewer's tests whose pixels and colours the tests know, as GIF files.
#include <cstdint>
#include <vector>

#include "tools/gif_encoder.h"

struct GifPicture {
    uint16_t width = 0;
    uint16_t height = 0;
    int bits = 8;                  // colour table of 2^bits entries
    std::vector<uint8_t> rgb;      // 3 x 2^bits bytes, 8-bit components
    std::vector<uint8_t> pixels;   // width x height colour indexes, rows top first
    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Distinct 6-bit colours for every index (so a screenshot tells the index back):
// red is the low 6 bits, green the top 2 bits times 20, blue a mix of both.
inline std::vector<uint8_t> DistinctPalette(int bits) {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < (1 << bits); ++i) {
        int red = i & 63, green = (i >> 6) * 20, blue = (i * 7 + 5) & 63;
        rgb.push_back(static_cast<uint8_t>(red << 2));
        rgb.push_back(static_cast<uint8_t>(green << 2));
        rgb.push_back(static_cast<uint8_t>(blue << 2));
    }
    return rgb;
}

// A picture whose pixels differ in both directions, so that shifts, flips and turns
// all show: value = (x * a + y * b + x y) mod 2^bits.
inline GifPicture PatternPicture(uint16_t width, uint16_t height, int bits) {
    GifPicture picture;
    picture.width = width;
    picture.height = height;
    picture.bits = bits;
    picture.rgb = DistinctPalette(bits);
    uint32_t mask = (1u << bits) - 1;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            picture.pixels.push_back(static_cast<uint8_t>((x * 5 + y * 11 + (x / 7) * (y / 5)) & mask));
    return picture;
}

inline std::vector<uint8_t> EncodeGif(const GifPicture& picture) {
    gifenc::Image image;
    image.width = picture.width;
    image.height = picture.height;
    image.bits = picture.bits;
    image.pixels = picture.pixels;
    image.palette = picture.rgb;
    return gifenc::Encode(image);
}
