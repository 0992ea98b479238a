// The colour choice (a plain colour cube and nearest colours until the real choice is in
// place).
#include "load/colour_choice.h"

#include <cstdlib>

namespace {
// The set MapColourRow searches, with components from 0 to 63. UseColours replaces it, and
// BeginColourChoice empties it by its count alone.
PaletteEntry colourSet[256];
int16_t colourSetSize = 0;
}

void BeginColourChoice() { colourSetSize = 0; }
void CountColours(const uint8_t*, int32_t) {}
void CountWeightedColour(uint8_t, uint8_t, uint8_t, uint32_t) {}

// The six levels of a component are 0, 12, 25, 37, 50 and 63, blue varying fastest. The cube ends
// at 216 colours, so a request for 256 returns 216.
int16_t ChooseColours(int16_t colours, PaletteEntry* chosen) {
    int16_t n = 0;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6 && n < colours; ++b)
                chosen[n++] = PaletteEntry{static_cast<uint8_t>(r * 63 / 5), static_cast<uint8_t>(g * 63 / 5),
                                           static_cast<uint8_t>(b * 63 / 5)};
    UseColours(chosen, n);
    return n;
}

// Copies the colours, so the caller's array may change afterwards; count must not exceed 256.
void UseColours(const PaletteEntry* colours, int16_t count) {
    colourSetSize = count;
    for (int16_t i = 0; i < count; ++i) colourSet[i] = colours[i];
}

void BeginColourMapping(int16_t, int16_t) {}

void MapColourRow(const uint8_t* rgb, uint8_t* indices, int16_t count) {
    for (int16_t i = 0; i < count; ++i) {
        int best = 0, bestDistance = 1 << 30;
        for (int16_t c = 0; c < colourSetSize; ++c) {
            // Dividing by 4 brings 8-bit components to the set's 6-bit scale: 100 becomes 25.
            int dr = rgb[3 * i] / 4 - colourSet[c].red, dg = rgb[3 * i + 1] / 4 - colourSet[c].green,
                db = rgb[3 * i + 2] / 4 - colourSet[c].blue;
            int distance = dr * dr + dg * dg + db * db;
            // On a tie the lowest index stays; an empty set gives index 0.
            if (distance < bestDistance) bestDistance = distance, best = c;
        }
        indices[i] = static_cast<uint8_t>(best);
    }
}
