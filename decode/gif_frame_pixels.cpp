// The colours an animation shows: its frames composited once on a screen of colour
// numbers (one per distinct colour at the display's 6 bits a component), each place
// with the frame it took its colour in, so that when it changes (and at the end) its
// colour is counted for every frame it showed: a colour weighs as many pixels as show it
// over all frames. A large screen is composited at every second (third, ...) pixel
// across and down, each standing for its square; every colour a frame draws counts
// at least once, so that none is left out.
#include <cstring>

#include "decode/gif.h"
#include "decode/gif_animation.h"
#include "image/colour_choice.h"

namespace {

constexpr uint32_t GridPlaces = 256u * 1024;   // the places composited
constexpr uint16_t NoColour = 0xFFFF;          // a colour past the numbers there are: not counted
constexpr uint32_t KeyCount = 1u << 18;

struct PixelCount {
    uint16_t numberOf[KeyCount];   // 6-bit colour key -> colour number, NoColour none yet
    uint32_t keyOf[65535];
    uint64_t weight[65536];        // pixel-frames shown; NoColour's is left out
    uint8_t drawn[65536];          // a frame drew the colour
    uint32_t colours = 0;
    uint16_t frameNumbers[256];    // the decoding frame's table index -> colour number
    uint16_t screen[GridPlaces];   // the composited places, gridWidth a row
    uint32_t since[GridPlaces];    // the frame each place took its colour in
    uint16_t saved[GridPlaces];    // disposal 3: the places the frame covers, before it
    uint16_t step = 1;             // pixels across and down between places
    uint16_t gridWidth = 0, gridHeight = 0;
    uint16_t left = 0, top = 0, right = 0, bottom = 0;   // the frame's places, right and bottom past them
    uint32_t frame = 0;            // the frame being composited, 0 the first
};
PixelCount pixelCount;

// The nearest 6-bit value of an 8-bit component, as the colour choice takes it.
uint32_t SixBit(uint8_t component) { return (component * 63u + 127u) / 255u; }

uint16_t NumberOf(const uint8_t* rgb) {
    PixelCount& p = pixelCount;
    uint32_t key = SixBit(rgb[0]) << 12 | SixBit(rgb[1]) << 6 | SixBit(rgb[2]);
    if (p.numberOf[key] != NoColour) return p.numberOf[key];
    if (p.colours >= 65535) return NoColour;
    p.keyOf[p.colours] = key;
    p.weight[p.colours] = 0;
    p.drawn[p.colours] = 0;
    p.numberOf[key] = static_cast<uint16_t>(p.colours);
    return static_cast<uint16_t>(p.colours++);
}

uint16_t Clipped(uint16_t start, uint16_t length, uint16_t limit) {
    if (start >= limit) return 0;
    return length < limit - start ? length : static_cast<uint16_t>(limit - start);
}

// The first place at or after pixel x (or row y).
uint16_t PlaceFrom(uint32_t pixel) { return static_cast<uint16_t>((pixel + pixelCount.step - 1) / pixelCount.step); }

// Place i takes colour number from frame `from` on; what it showed until then is counted.
inline void Recolour(uint32_t i, uint16_t number, uint32_t from) {
    PixelCount& p = pixelCount;
    p.weight[p.screen[i]] += from - p.since[i];
    p.screen[i] = number;
    p.since[i] = from;
}

}  // namespace

void BeginPixelCount() {
    PixelCount& p = pixelCount;
    const GifAnimation& a = gifAnimation;
    memset(p.numberOf, 0xFF, sizeof p.numberOf);
    p.colours = 0;
    const uint8_t black[3] = {0, 0, 0};
    NumberOf(black);   // number 0: what no frame has drawn
    p.frame = 0;
    p.step = 1;
    for (;;) {
        p.gridWidth = static_cast<uint16_t>((a.screenWidth + p.step - 1u) / p.step);
        p.gridHeight = static_cast<uint16_t>((a.screenHeight + p.step - 1u) / p.step);
        if (static_cast<uint32_t>(p.gridWidth) * p.gridHeight <= GridPlaces) break;
        p.step++;
    }
    uint32_t places = static_cast<uint32_t>(p.gridWidth) * p.gridHeight;
    memset(p.screen, 0, places * sizeof p.screen[0]);
    memset(p.since, 0, places * sizeof p.since[0]);
}

void BeginFramePixels(const GifFrame& f) {
    PixelCount& p = pixelCount;
    const GifAnimation& a = gifAnimation;
    for (uint16_t i = 0; i < 256; ++i) p.frameNumbers[i] = NumberOf(a.frameColours + 3 * i);
    uint16_t width = Clipped(f.left, f.width, a.screenWidth);
    uint16_t height = Clipped(f.top, f.height, a.screenHeight);
    p.left = PlaceFrom(f.left);
    p.top = PlaceFrom(f.top);
    p.right = width == 0 ? p.left : PlaceFrom(static_cast<uint32_t>(f.left) + width);
    p.bottom = height == 0 ? p.top : PlaceFrom(static_cast<uint32_t>(f.top) + height);
    if (f.disposal != 3) return;
    uint16_t across = static_cast<uint16_t>(p.right - p.left);
    for (uint16_t y = p.top; y < p.bottom; ++y)
        memcpy(p.saved + static_cast<uint32_t>(y - p.top) * across,
               p.screen + static_cast<uint32_t>(y) * p.gridWidth + p.left, across * sizeof p.saved[0]);
}

void CountFrameRow(const uint8_t* pixels, uint16_t count, uint16_t frameRow) {
    PixelCount& p = pixelCount;
    const GifAnimation& a = gifAnimation;
    const GifFrame& f = a.current;
    uint32_t y = static_cast<uint32_t>(f.top) + frameRow;
    if (y >= a.screenHeight) return;
    uint16_t n = Clipped(f.left, count, a.screenWidth);
    int16_t clear = f.transparent;
    // Where every pixel is a place, a colour drawn is counted there for a frame at least.
    if (p.step > 1)
        for (uint16_t i = 0; i < n; ++i)
            if (pixels[i] != clear) p.drawn[p.frameNumbers[pixels[i]]] = 1;
    if (y % p.step != 0) return;
    uint32_t at = y / p.step * p.gridWidth;
    // The first pixel of the row that falls on a place, and the places after it.
    uint16_t first = static_cast<uint16_t>(static_cast<uint32_t>(p.left) * p.step - f.left);
    for (uint32_t i = first, x = p.left; i < n; i += p.step, ++x)
        if (pixels[i] != clear) Recolour(at + x, p.frameNumbers[pixels[i]], p.frame);
}

void EndFramePixels(const GifFrame& f) {
    PixelCount& p = pixelCount;
    p.frame++;
    // The frame's disposal, as it will be played: the next frame shows what it leaves.
    if (f.disposal != 2 && f.disposal != 3) return;
    uint16_t across = static_cast<uint16_t>(p.right - p.left);
    for (uint16_t y = p.top; y < p.bottom; ++y) {
        uint32_t at = static_cast<uint32_t>(y) * p.gridWidth + p.left;
        const uint16_t* saved = p.saved + static_cast<uint32_t>(y - p.top) * across;
        for (uint16_t x = 0; x < across; ++x) Recolour(at + x, f.disposal == 2 ? 0 : saved[x], p.frame);
    }
}

uint32_t FinishPixelCount() {
    PixelCount& p = pixelCount;
    uint32_t places = static_cast<uint32_t>(p.gridWidth) * p.gridHeight;
    for (uint32_t i = 0; i < places; ++i) p.weight[p.screen[i]] += p.frame - p.since[i];   // the last screen
    p.weight[NoColour] = 0;
    // The colour choice counts in 32 bits: long animations of large screens are scaled.
    uint64_t most = 0;
    for (uint32_t i = 0; i < p.colours; ++i)
        if (p.weight[i] > most) most = p.weight[i];
    uint64_t scale = most / 0x40000000u + 1;
    uint32_t distinct = 0;
    for (uint32_t i = 0; i < p.colours; ++i) {
        uint64_t weight = p.weight[i] / scale;
        if (weight == 0 && p.drawn[i]) weight = 1;
        if (weight == 0) continue;
        uint32_t key = p.keyOf[i];
        // The 8-bit value a 6-bit component shows: the 6 bits are what the counting keeps.
        CountWeightedColour(static_cast<uint8_t>((key >> 12) << 2 | (key >> 16)),
                            static_cast<uint8_t>(((key >> 6) & 63) << 2 | ((key >> 10) & 3)),
                            static_cast<uint8_t>((key & 63) << 2 | ((key >> 4) & 3)), static_cast<uint32_t>(weight));
        distinct++;
    }
    return distinct;
}
