// Rows mapped to the colour set: each pixel to the nearest colour in the comparison space,
// found through a lazily filled inverse table, with Floyd-Steinberg error diffusion on
// serpentine rows when asked.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "image/colour_choice.h"
#include "image/colour_choice_parts.h"

ColourSet colourSet;

namespace {

// The diffusion's error is cut to this much a component before it is spread, so that a
// hard edge between two far colours does not throw a streak of noise past it; but never
// below half the widest step between the set's levels of a component, which a level
// between them needs (a mid grey in black and white).
constexpr int32_t LeastErrorCut = 48;

// Inverse table over 6-bit colours, filled when a colour set is taken: 0xFFFF until
// looked up, then the nearest colour (before any set, 0: what a look-up among none gives).
// The diffusion looks up through it too, at the colour it has reached, so that colours
// of a set close together (a photo of few hues at 16 colours) are told apart.
constexpr int32_t KeyCount = 1 << 18;
uint16_t nearestOf[KeyCount];

// The set's colours in the comparison space, a component a row in groups of four (the
// lanes of one vector), padded with colours too far to be the nearest.
typedef float Floats4 __attribute__((vector_size(16)));
typedef int32_t Ints4 __attribute__((vector_size(16)));
constexpr float Far = 3.4e38f;
Floats4 spaceOf[3][64];

// Error diffusion state: the errors (in 16ths) spread onto this row and the next, one
// pixel of margin at each end, three components a pixel.
std::vector<int32_t> errorThisRow, errorNextRow;
int16_t mappingWidth = 0;
int16_t mappingDiffuse = 0;
int16_t rowsMapped = 0;

// The nearest colour of the set to the one a 6-bit key shows, kept in the table; of
// colours as near, the first. Measured from the colour the key itself shows, so that a
// colour of the set is always found as itself. Every colour is tried, four a step: each
// lane keeps the first of its colours at its least distance, and of the lanes' the least
// wins, the first colour of those as near.
__attribute__((noinline)) uint8_t LookUpNearest(uint32_t key) {
    double x[3];
    ToSpace(shownOf[key >> 12], shownOf[(key >> 6) & 63], shownOf[key & 63], x);
    float x0 = static_cast<float>(x[0]), x1 = static_cast<float>(x[1]), x2 = static_cast<float>(x[2]);
    int32_t groups = (colourSet.size + 3) / 4;
    Floats4 least = {Far, Far, Far, Far};
    Ints4 leastAt = {0, 1, 2, 3}, at = {0, 1, 2, 3}, four = {4, 4, 4, 4};
    Floats4 at0 = {x0, x0, x0, x0}, at1 = {x1, x1, x1, x1}, at2 = {x2, x2, x2, x2};
    for (int32_t g = 0; g < groups; ++g, at += four) {
        Floats4 d0 = at0 - spaceOf[0][g], d1 = at1 - spaceOf[1][g], d2 = at2 - spaceOf[2][g];
        Floats4 distance = d0 * d0 + d1 * d1 + d2 * d2;
        Ints4 nearer = distance < least;
        least = nearer ? distance : least;
        leastAt = nearer ? at : leastAt;
    }
    int32_t best = leastAt[0];
    float nearest = least[0];
    for (int lane = 1; lane < 4; ++lane)
        if (least[lane] < nearest || (least[lane] == nearest && leastAt[lane] < best)) nearest = least[lane], best = leastAt[lane];
    nearestOf[key] = static_cast<uint16_t>(best);
    return static_cast<uint8_t>(best);
}

// Of a set of few colours, the nearest colours of the 16 keys that share the red, the
// green and the blue's top two bits of `key`, four keys side by side (one vector each step) against each colour in turn:
// cheaper a key than one key against the colours, and the keys of a picture's colours
// lie close together. Each found as LookUpNearest finds it.
constexpr int16_t MostColoursByRow = 16;

__attribute__((noinline)) uint8_t LookUpNearestRow(uint32_t key) {
    uint32_t row = key & ~15u;
    alignas(16) float x[3][16];
    for (uint32_t blue = 0; blue < 16; ++blue) {
        double at[3];
        ToSpace(shownOf[row >> 12], shownOf[(row >> 6) & 63], shownOf[(row & 63) + blue], at);
        for (int a = 0; a < 3; ++a) x[a][blue] = static_cast<float>(at[a]);
    }
    for (uint32_t blue = 0; blue < 16; blue += 4) {
        Floats4 x0, x1, x2;
        memcpy(&x0, &x[0][blue], sizeof x0);
        memcpy(&x1, &x[1][blue], sizeof x1);
        memcpy(&x2, &x[2][blue], sizeof x2);
        Floats4 least = {Far, Far, Far, Far};
        Ints4 leastAt = {0, 0, 0, 0};
        for (int32_t c = 0; c < colourSet.size; ++c) {
            const float* s = colourSet.space[c];
            Floats4 d0 = x0 - s[0], d1 = x1 - s[1], d2 = x2 - s[2];
            Floats4 distance = d0 * d0 + d1 * d1 + d2 * d2;
            Ints4 nearer = distance < least;
            least = nearer ? distance : least;
            leastAt = nearer ? Ints4{c, c, c, c} : leastAt;
        }
        for (int lane = 0; lane < 4; ++lane) nearestOf[row + blue + static_cast<uint32_t>(lane)] = static_cast<uint16_t>(leastAt[lane]);
    }
    return static_cast<uint8_t>(nearestOf[key]);
}

inline uint8_t NearestOfKey(uint32_t key) {
    uint16_t known = nearestOf[key];
    if (known != 0xFFFF) return static_cast<uint8_t>(known);
    return colourSet.size <= MostColoursByRow ? LookUpNearestRow(key) : LookUpNearest(key);
}

inline uint8_t NearestColour(int32_t red, int32_t green, int32_t blue) {
    return NearestOfKey((static_cast<uint32_t>(sixBit[red]) << 12) | (static_cast<uint32_t>(sixBit[green]) << 6) | sixBit[blue]);
}

// The diffusion's components before they are clamped: within 128 of 0 to 255 (a pixel and
// at most 16 sixteenths of an error cut to 128), each with its clamped value and its part
// of the key, so that the key is three loads away from the component.
constexpr int32_t UnclampedFrom = -512;
int32_t clampedOf[1024];
uint32_t keyOfRed[1024], keyOfGreen[1024], keyOfBlue[1024];
bool unclampedBuilt = false;

void BuildUnclampedTables() {
    if (unclampedBuilt) return;
    for (int32_t i = 0; i < 1024; ++i) {
        int32_t value = std::clamp(i + UnclampedFrom, 0, 255);
        clampedOf[i] = value;
        keyOfRed[i] = static_cast<uint32_t>(sixBit[value]) << 12;
        keyOfGreen[i] = static_cast<uint32_t>(sixBit[value]) << 6;
        keyOfBlue[i] = sixBit[value];
    }
    unclampedBuilt = true;
}

}  // namespace

void UseColours(const PaletteEntry* colours, int16_t count) {
    BuildColourTables();
    ColourSet& set = colourSet;
    if (count > 256) count = 256;
    set.size = count;
    set.exact = false;
    for (int16_t i = 0; i < count; ++i) {
        set.entries[i] = colours[i];
        set.shownRed[i] = shownOf[colours[i].red & 63];
        set.shownGreen[i] = shownOf[colours[i].green & 63];
        set.shownBlue[i] = shownOf[colours[i].blue & 63];
        double x[3];
        ToSpace(set.shownRed[i], set.shownGreen[i], set.shownBlue[i], x);
        for (int a = 0; a < 3; ++a) set.space[i][a] = static_cast<float>(x[a]);
    }
    set.errorCut = LeastErrorCut;
    for (const int32_t* shown : {set.shownRed, set.shownGreen, set.shownBlue}) {
        std::vector<int32_t> levels(shown, shown + count);
        std::sort(levels.begin(), levels.end());
        for (size_t i = 1; i < levels.size(); ++i) set.errorCut = std::max(set.errorCut, (levels[i] - levels[i - 1] + 1) / 2);
    }
    for (int16_t i = 0; i < 256; ++i)
        for (int a = 0; a < 3; ++a) spaceOf[a][i / 4][i % 4] = i < count ? set.space[i][a] : Far;
    std::fill(std::begin(nearestOf), std::end(nearestOf), 0xFFFF);
}

void BeginColourMapping(int16_t width, int16_t diffuse) {
    BuildColourTables();
    BuildUnclampedTables();
    mappingWidth = width > 0 ? width : 0;
    // The picture's own colours are shown as they are: spreading the small error of the
    // 6-bit rounding would only turn some pixels into other colours.
    mappingDiffuse = diffuse && !colourSet.exact ? 1 : 0;
    rowsMapped = 0;
    size_t size = 3 * (static_cast<size_t>(mappingWidth) + 2);
    errorThisRow.assign(size, 0);
    errorNextRow.assign(size, 0);
}

void MapColourRow(const uint8_t* rgb, uint8_t* indices, int16_t count) {
    const ColourSet& set = colourSet;
    if (set.size == 0) {
        if (count > 0) memset(indices, 0, static_cast<size_t>(count));
        return;
    }
    if (!mappingDiffuse) {
        for (int16_t i = 0; i < count; ++i, rgb += 3) indices[i] = NearestColour(rgb[0], rgb[1], rgb[2]);
        return;
    }
    if (count > mappingWidth) BeginColourMapping(count, 1);
    int32_t errorCut = set.errorCut;
    // Rows run left to right and right to left in turn, so that the error does not pile
    // up along one side. The error for the pixel ahead rides along in carry; those for
    // the next row gather in the two partial sums and are written once complete, so the
    // next row's buffer is only written and this row's only read.
    bool backwards = (rowsMapped++ & 1) != 0;
    int32_t step = backwards ? -1 : 1;
    int32_t x = backwards ? count - 1 : 0;
    const int32_t* here = errorThisRow.data() + 3;   // pixel x at 3 x, one pixel of margin
    int32_t* below = errorNextRow.data() + 3;
    int32_t carryRed = 0, carryGreen = 0, carryBlue = 0;
    int32_t lastRed = 0, lastGreen = 0, lastBlue = 0;   // the next row's pixel x - step
    int32_t thisRed = 0, thisGreen = 0, thisBlue = 0;   // and its pixel x
    for (int16_t n = 0; n < count; ++n, x += step) {
        const uint8_t* pixel = rgb + 3 * x;
        const int32_t* e = here + 3 * x;
        int32_t atRed = pixel[0] + ((e[0] + carryRed + 8) >> 4) - UnclampedFrom;
        int32_t atGreen = pixel[1] + ((e[1] + carryGreen + 8) >> 4) - UnclampedFrom;
        int32_t atBlue = pixel[2] + ((e[2] + carryBlue + 8) >> 4) - UnclampedFrom;
        uint8_t c = NearestOfKey(keyOfRed[atRed] | keyOfGreen[atGreen] | keyOfBlue[atBlue]);
        int32_t red = clampedOf[atRed], green = clampedOf[atGreen], blue = clampedOf[atBlue];
        indices[x] = c;
        red = std::clamp(red - set.shownRed[c], -errorCut, errorCut);
        green = std::clamp(green - set.shownGreen[c], -errorCut, errorCut);
        blue = std::clamp(blue - set.shownBlue[c], -errorCut, errorCut);
        carryRed = 7 * red;
        carryGreen = 7 * green;
        carryBlue = 7 * blue;
        int32_t* done = below + 3 * (x - step);
        done[0] = lastRed + 3 * red;
        done[1] = lastGreen + 3 * green;
        done[2] = lastBlue + 3 * blue;
        lastRed = thisRed + 5 * red;
        lastGreen = thisGreen + 5 * green;
        lastBlue = thisBlue + 5 * blue;
        thisRed = red;
        thisGreen = green;
        thisBlue = blue;
    }
    int32_t* end = below + 3 * (x - step);
    end[0] = lastRed;
    end[1] = lastGreen;
    end[2] = lastBlue;
    std::swap(errorThisRow, errorNextRow);
}
