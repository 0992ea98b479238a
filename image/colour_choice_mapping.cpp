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
// A key holds the top four bits of red, green and blue above their low two bits, so that
// each cube of 4 x 4 x 4 colours lies together: the colours near one another that the
// diffusion moves among share a few cache lines.
constexpr int32_t KeyCount = 1 << 18;
uint16_t nearestOf[KeyCount];

inline uint32_t KeyOf(uint32_t red, uint32_t green, uint32_t blue) {
    return (red >> 2) << 14 | (green >> 2) << 10 | (blue >> 2) << 6 | (red & 3) << 4 | (green & 3) << 2 | (blue & 3);
}
inline uint32_t RedOfKey(uint32_t key) { return (key >> 14 & 15) << 2 | (key >> 4 & 3); }
inline uint32_t GreenOfKey(uint32_t key) { return (key >> 10 & 15) << 2 | (key >> 2 & 3); }
inline uint32_t BlueOfKey(uint32_t key) { return (key >> 6 & 15) << 2 | (key & 3); }

// The set's colours in the comparison space, a component a row in groups of four (the
// lanes of one vector), padded with colours too far to be the nearest.
typedef float Floats4 __attribute__((vector_size(16)));
typedef int32_t Ints4 __attribute__((vector_size(16)));
constexpr float Far = 3.4e38f;
Floats4 spaceOf[3][64];
// And each colour's three components, each in all four lanes.
Floats4 spaceSplat[256][3];

// Seven times the 8-bit values the set's colours show: the diffusion's error for the
// pixel ahead is taken seven times over.
int32_t shownTimes7[3][256];

// Error diffusion state: the errors (in 16ths) spread onto this row and the next, one
// pixel of margin at each end, a pixel's components side by side (DiffuseRow tells).
std::vector<int16_t> errorThisRow, errorNextRow;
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
    ToSpace(shownOf[RedOfKey(key)], shownOf[GreenOfKey(key)], shownOf[BlueOfKey(key)], x);
    float x0 = static_cast<float>(x[0]), x1 = static_cast<float>(x[1]), x2 = static_cast<float>(x[2]);
    // Even and odd groups apart, so that their steps overlap; of the two a lane's least,
    // the first colour on a tie, is what one pass over the groups keeps.
    int32_t groups = (colourSet.size + 3) / 4;
    Floats4 least = {Far, Far, Far, Far}, leastOdd = least;
    Ints4 leastAt = {0, 1, 2, 3}, leastAtOdd = {4, 5, 6, 7}, at = {0, 1, 2, 3}, atOdd = {4, 5, 6, 7}, eight = {8, 8, 8, 8};
    Floats4 at0 = {x0, x0, x0, x0}, at1 = {x1, x1, x1, x1}, at2 = {x2, x2, x2, x2};
    for (int32_t g = 0; g < groups; g += 2, at += eight, atOdd += eight) {
        Floats4 d0 = at0 - spaceOf[0][g], d1 = at1 - spaceOf[1][g], d2 = at2 - spaceOf[2][g];
        Floats4 distance = d0 * d0 + d1 * d1 + d2 * d2;
        Ints4 nearer = distance < least;
        least = nearer ? distance : least;
        leastAt = nearer ? at : leastAt;
        Floats4 e0 = at0 - spaceOf[0][g + 1], e1 = at1 - spaceOf[1][g + 1], e2 = at2 - spaceOf[2][g + 1];
        Floats4 distanceOdd = e0 * e0 + e1 * e1 + e2 * e2;
        Ints4 nearerOdd = distanceOdd < leastOdd;
        leastOdd = nearerOdd ? distanceOdd : leastOdd;
        leastAtOdd = nearerOdd ? atOdd : leastAtOdd;
    }
    Ints4 odd = (leastOdd < least) | ((leastOdd == least) & (leastAtOdd < leastAt));
    least = odd ? leastOdd : least;
    leastAt = odd ? leastAtOdd : leastAt;
    int32_t best = leastAt[0];
    float nearest = least[0];
    for (int lane = 1; lane < 4; ++lane)
        if (least[lane] < nearest || (least[lane] == nearest && leastAt[lane] < best)) nearest = least[lane], best = leastAt[lane];
    nearestOf[key] = static_cast<uint16_t>(best);
    return static_cast<uint8_t>(best);
}

// Of a set of few colours, the nearest colours of the 16 keys that share all but the low
// two bits of green and blue with `key` (a square of 4 x 4 at one red): four keys side by
// side in each of four vectors, the four against each colour in turn so that their steps
// overlap. Cheaper a key than one key against the colours, and the keys of a picture's
// colours lie close together. Each found as LookUpNearest finds it.
constexpr int16_t MostColoursByRow = 16;
constexpr uint32_t KeysByLookUp = 16;

__attribute__((noinline)) uint8_t LookUpNearestRow(uint32_t key) {
    uint32_t row = key & ~(KeysByLookUp - 1);
    alignas(16) float x[3][KeysByLookUp];
    for (uint32_t i = 0; i < KeysByLookUp; ++i) {
        double at[3];
        ToSpace(shownOf[RedOfKey(row + i)], shownOf[GreenOfKey(row + i)], shownOf[BlueOfKey(row + i)], at);
        for (int a = 0; a < 3; ++a) x[a][i] = static_cast<float>(at[a]);
    }
    constexpr uint32_t Vectors = KeysByLookUp / 4;
    Floats4 x0[Vectors], x1[Vectors], x2[Vectors], least[Vectors];
    Ints4 leastAt[Vectors];
    for (uint32_t v = 0; v < Vectors; ++v) {
        memcpy(&x0[v], &x[0][4 * v], sizeof x0[v]);
        memcpy(&x1[v], &x[1][4 * v], sizeof x1[v]);
        memcpy(&x2[v], &x[2][4 * v], sizeof x2[v]);
        least[v] = Floats4{Far, Far, Far, Far};
        leastAt[v] = Ints4{0, 0, 0, 0};
    }
    Ints4 at = {0, 0, 0, 0}, one = {1, 1, 1, 1};
    for (int32_t c = 0; c < colourSet.size; ++c, at += one) {
        const Floats4* s = spaceSplat[c];
#pragma GCC unroll 4
        for (uint32_t v = 0; v < Vectors; ++v) {
            Floats4 d0 = x0[v] - s[0], d1 = x1[v] - s[1], d2 = x2[v] - s[2];
            Floats4 distance = d0 * d0 + d1 * d1 + d2 * d2;
            Ints4 nearer = distance < least[v];
            least[v] = nearer ? distance : least[v];
            leastAt[v] = nearer ? at : leastAt[v];
        }
    }
    for (uint32_t i = 0; i < KeysByLookUp; ++i) nearestOf[row + i] = static_cast<uint16_t>(leastAt[i / 4][i % 4]);
    return static_cast<uint8_t>(nearestOf[key]);
}

inline uint32_t NearestOfKey(uint32_t key) {
    uint32_t known = nearestOf[key];
    if (__builtin_expect(known != 0xFFFF, 1)) return known;
    return colourSet.size <= MostColoursByRow ? LookUpNearestRow(key) : LookUpNearest(key);
}

// Each 8-bit component's part of the key.
uint32_t keyOfRed8[256], keyOfGreen8[256], keyOfBlue8[256];

// The diffusion's components before they are clamped: within 128 of 0 to 255 (a pixel and
// at most 16 sixteenths of an error cut to 128), each with its part of the key, so that
// the key is three loads away from the component, and its clamped value 16 and 7 times.
constexpr int32_t UnclampedFrom = -512;
uint32_t keyOfRed[1024], keyOfGreen[1024], keyOfBlue[1024];
const uint16_t* nearestOfBlue[1024];   // the table at the blue's part of the key
int32_t clamped7Of[1024];
bool unclampedBuilt = false;

void BuildUnclampedTables() {
    if (unclampedBuilt) return;
    for (int32_t i = 0; i < 1024; ++i) {
        uint32_t value = static_cast<uint32_t>(std::clamp(i + UnclampedFrom, 0, 255));
        keyOfRed[i] = KeyOf(sixBit[value], 0, 0);
        keyOfGreen[i] = KeyOf(0, sixBit[value], 0);
        keyOfBlue[i] = KeyOf(0, 0, sixBit[value]);
        nearestOfBlue[i] = nearestOf + keyOfBlue[i];
        clamped7Of[i] = 7 * static_cast<int32_t>(value);
    }
    for (uint32_t value = 0; value < 256; ++value) {
        keyOfRed8[value] = KeyOf(sixBit[value], 0, 0);
        keyOfGreen8[value] = KeyOf(0, sixBit[value], 0);
        keyOfBlue8[value] = KeyOf(0, 0, sixBit[value]);
    }
    unclampedBuilt = true;
}

// Of a set of few colours, a component's error spread ahead, seven times its cut error,
// for every component value and colour: at 16 a value plus the colour.
// Each unclamped component has its value's colours, so that the colour indexes the carry
// straight away.
int16_t carryOf[3][256 * MostColoursByRow];
const int16_t* carryAt[3][1024];

void BuildCarryTables(const ColourSet& set) {
    if (set.size > MostColoursByRow) return;
    int32_t cut7 = 7 * set.errorCut;
    for (int a = 0; a < 3; ++a) {
        for (int32_t value = 0; value < 256; ++value)
            for (int32_t c = 0; c < set.size; ++c)
                carryOf[a][value * MostColoursByRow + c] = static_cast<int16_t>(std::clamp(7 * value - shownTimes7[a][c], -cut7, cut7));
        for (int32_t i = 0; i < 1024; ++i) carryAt[a][i] = carryOf[a] + std::clamp(i + UnclampedFrom, 0, 255) * MostColoursByRow;
    }
}

// A pixel's errors in the rows of errors: red, green, blue and a fourth always 0, moved
// together as one vector.
typedef uint16_t PixelErrors __attribute__((vector_size(8)));
constexpr int32_t ErrorsAPixel = 4;

inline PixelErrors LoadErrors(const int16_t* at) {
    PixelErrors errors;
    memcpy(&errors, at, sizeof errors);
    return errors;
}
inline void StoreErrors(int16_t* at, PixelErrors errors) { memcpy(at, &errors, sizeof errors); }

// 7 times this is 1 in 16 bits: a multiple of 7 times it is that multiple, exactly.
constexpr uint16_t InverseOf7 = 28087;

// One row diffused, as MapColourRow tells. Rows run left to right and right to left in
// turn, so that the error does not pile up along one side. The error for the pixel ahead
// rides along in carry, seven times over; a component and the errors spread onto it are
// added in 16ths, its 16 times and the rounding's 8 added before the carry comes, so that
// the pixel ahead waits on the carry alone. Of few colours the carry is looked up. The
// next row's pixels gather their parts as the row passes them: first 1/16 of the error
// ahead, then 5/16 of the one above, last 3/16 of the one behind.
template <bool FewColours>
void DiffuseRow(const uint8_t* rgb, uint8_t* indices, int16_t count) {
    const int32_t errorCut7 = 7 * colourSet.errorCut;
    bool backwards = (rowsMapped++ & 1) != 0;
    int32_t step = backwards ? -1 : 1;
    int32_t x = backwards ? count - 1 : 0;
    const int16_t* here = errorThisRow.data() + ErrorsAPixel * (x + 1);   // one pixel of margin
    int16_t* below = errorNextRow.data() + ErrorsAPixel * (x + 1);
    const uint8_t* pixel = rgb + 3 * x;
    uint8_t* index = indices + x;
    const int32_t step3 = 3 * step, stepErrors = ErrorsAPixel * step;
    constexpr int32_t Offset = 8 - 16 * UnclampedFrom;
    StoreErrors(below, PixelErrors{});
    StoreErrors(below - stepErrors, PixelErrors{});
    uint32_t carryRed = 0, carryGreen = 0, carryBlue = 0;
    for (int16_t n = 0; n < count; ++n, pixel += step3, here += stepErrors, below += stepErrors, index += step) {
        uint32_t atRed = (16u * pixel[0] + static_cast<uint32_t>(here[0] + Offset) + carryRed) >> 4;
        uint32_t atGreen = (16u * pixel[1] + static_cast<uint32_t>(here[1] + Offset) + carryGreen) >> 4;
        uint32_t atBlue = (16u * pixel[2] + static_cast<uint32_t>(here[2] + Offset) + carryBlue) >> 4;
        // The blue's part of the key rides in the address of the look-up.
        uint32_t redGreen = keyOfRed[atRed] | keyOfGreen[atGreen];
        uint32_t c = nearestOfBlue[atBlue][redGreen];
        if (__builtin_expect(c == 0xFFFF, 0)) c = NearestOfKey(redGreen | keyOfBlue[atBlue]);
        *index = static_cast<uint8_t>(c);
        int32_t red7, green7, blue7;
        if constexpr (FewColours) {
            red7 = carryAt[0][atRed][c];
            green7 = carryAt[1][atGreen][c];
            blue7 = carryAt[2][atBlue][c];
        } else {
            red7 = std::clamp(clamped7Of[atRed] - shownTimes7[0][c], -errorCut7, errorCut7);
            green7 = std::clamp(clamped7Of[atGreen] - shownTimes7[1][c], -errorCut7, errorCut7);
            blue7 = std::clamp(clamped7Of[atBlue] - shownTimes7[2][c], -errorCut7, errorCut7);
        }
        carryRed = static_cast<uint32_t>(red7);
        carryGreen = static_cast<uint32_t>(green7);
        carryBlue = static_cast<uint32_t>(blue7);
        PixelErrors error = PixelErrors{static_cast<uint16_t>(red7), static_cast<uint16_t>(green7), static_cast<uint16_t>(blue7)} * InverseOf7;
        StoreErrors(below + stepErrors, error);
        StoreErrors(below, LoadErrors(below) + error * 5);
        StoreErrors(below - stepErrors, LoadErrors(below - stepErrors) + error * 3);
    }
    std::swap(errorThisRow, errorNextRow);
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
        for (int a = 0; a < 3; ++a) {
            set.space[i][a] = static_cast<float>(x[a]);
            spaceSplat[i][a] = Floats4{set.space[i][a], set.space[i][a], set.space[i][a], set.space[i][a]};
        }
    }
    set.errorCut = LeastErrorCut;
    for (const int32_t* shown : {set.shownRed, set.shownGreen, set.shownBlue}) {
        std::vector<int32_t> levels(shown, shown + count);
        std::sort(levels.begin(), levels.end());
        for (size_t i = 1; i < levels.size(); ++i) set.errorCut = std::max(set.errorCut, (levels[i] - levels[i - 1] + 1) / 2);
    }
    for (int16_t i = 0; i < 256; ++i)
        for (int a = 0; a < 3; ++a) spaceOf[a][i / 4][i % 4] = i < count ? set.space[i][a] : Far;
    for (int16_t i = 0; i < count; ++i) {
        const int32_t shown[3] = {set.shownRed[i], set.shownGreen[i], set.shownBlue[i]};
        for (int a = 0; a < 3; ++a) shownTimes7[a][i] = 7 * shown[a];
    }
    BuildCarryTables(set);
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
    size_t size = ErrorsAPixel * (static_cast<size_t>(mappingWidth) + 2);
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
        for (int16_t i = 0; i < count; ++i, rgb += 3) indices[i] = static_cast<uint8_t>(NearestOfKey(keyOfRed8[rgb[0]] | keyOfGreen8[rgb[1]] | keyOfBlue8[rgb[2]]));
        return;
    }
    if (count < 0) count = 0;   // a row of no pixels still takes its turn
    if (count > mappingWidth) BeginColourMapping(count, 1);
    if (set.size <= MostColoursByRow) DiffuseRow<true>(rgb, indices, count);
    else DiffuseRow<false>(rgb, indices, count);
}
