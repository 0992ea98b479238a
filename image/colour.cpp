// The reduction of a decoded row to the display's colours: a threshold for two-colour
// displays, a map to 16 reference colours of the image's own for 16-colour ones.
#include "image/colour.h"

#include "image/video_mode.h"

// Image colour index -> display index 0 to 15, valid for the current load once built.
uint8_t colourMap[256];
// 0 at the start of every load; the first row reduced for a 16-colour display builds
// the map, so it is built at most once per load, from the palette as it is then.
uint16_t colourMapBuilt = 0;
// The 16 colours a 16-colour display shows for a deeper image.
PaletteEntry referenceColours[16];

namespace {

// Two-colour displays: white for a colour with some red and either some green or
// some blue. The components are scaled to 0..252 before the comparison.
uint8_t ThresholdColour(const PaletteEntry& colour) {
    int16_t red = static_cast<int16_t>(colour.red * 4);
    int16_t green = static_cast<int16_t>(colour.green * 4);
    int16_t blue = static_cast<int16_t>(colour.blue * 4);
    return red > 15 && (green > 79 || blue > 47) ? 1 : 0;
}

int16_t Distance(uint8_t a, uint8_t b) { return a > b ? a - b : b - a; }

// The largest of the three component differences.
int16_t ColourDistance(const PaletteEntry& a, const PaletteEntry& b) {
    int16_t distance = Distance(a.red, b.red);
    int16_t green = Distance(a.green, b.green);
    int16_t blue = Distance(a.blue, b.blue);
    if (green > distance) distance = green;
    if (blue > distance) distance = blue;
    return distance;
}

// Lightness for telling which of two colours is the lighter: weights of the eye's
// sensitivity to each component.
int32_t Lightness(const PaletteEntry& colour) { return 299 * colour.red + 587 * colour.green + 114 * colour.blue; }

bool IsBlack(const PaletteEntry& colour) {
    return colour.red == 0 && colour.green == 0 && colour.blue == 0;
}

}  // namespace

namespace {

// A two-colour display shows 0 black and 1 white: a two-colour image whose colour 0 is
// the lighter has its values swapped, so that its lighter colour is white.
bool TwoColoursSwapped(int16_t imageBits, int16_t displayBits) {
    return imageBits == 1 && displayBits == 1 && Lightness(palette[0]) > Lightness(palette[1]);
}

// A depth the display shows as it is, or one bit below it, keeps its values.
bool DepthShownAsItIs(int16_t imageBits, int16_t displayBits) {
    return imageBits == 1 || imageBits == displayBits || imageBits == displayBits - 1;
}

// The colour map for an image of `bits` bits per pixel, built once a load.
void MapColoursOfDepth(uint8_t* row, int16_t count, int16_t bits) {
    if (colourMapBuilt == 0) {
        colourMapBuilt = 1;
        BuildColourMapOfDepth(bits);
    }
    for (int16_t i = 0; i < count; ++i) row[i] = colourMap[row[i]];
}

}  // namespace

int16_t RowColoursKept() {
    int16_t imageBits = imageInfo.bitsPerPixel, displayBits = displayInfo.bitsPerPixel;
    if (TwoColoursSwapped(imageBits, displayBits)) return 0;
    return DepthShownAsItIs(imageBits, displayBits) || (displayBits != 1 && displayBits != 4) ? 1 : 0;
}

int16_t ReduceRowColours(uint8_t* row, int16_t count) {
    return ReduceColoursOfDepths(row, count, imageInfo.bitsPerPixel, displayInfo.bitsPerPixel);
}

int16_t ReduceColoursOfDepths(uint8_t* row, int16_t count, int16_t imageBits, int16_t displayBits) {
    if (TwoColoursSwapped(imageBits, displayBits)) {
        for (int16_t i = 0; i < count; ++i) row[i] = static_cast<uint8_t>(row[i] ^ 1);
        return 1;
    }
    if (DepthShownAsItIs(imageBits, displayBits)) return 1;
    if (displayBits == 1) {
        for (int16_t i = 0; i < count; ++i) row[i] = ThresholdColour(palette[row[i]]);
    } else if (displayBits == 4) {
        MapColoursOfDepth(row, count, imageBits);
    }
    return 1;
}

int16_t MapRowColours(uint8_t* row, int16_t count) {
    MapColoursOfDepth(row, count, imageInfo.bitsPerPixel);
    return 0;
}

void BuildColourMap() { BuildColourMapOfDepth(imageInfo.bitsPerPixel); }

void BuildColourMapOfDepth(int16_t bits) {
    int16_t blacks = 0;
    for (int16_t i = 0; i < 16; ++i) {
        referenceColours[i] = palette[16 * i];
        if (IsBlack(referenceColours[i])) ++blacks;
    }
    // An image of 16 colours or fewer has them in the first entries and black above.
    if (blacks > 10) {
        for (int16_t i = 0; i < 16; ++i) referenceColours[i] = palette[i];
    }

    // Each image colour goes to the lowest-numbered of reference colours 0 to 14 whose
    // largest component difference is smallest: a search by growing tolerance, found
    // here directly. Reference colour 15 is shown but never chosen.

    int16_t colours = bits >= 1 && bits <= 8 ? static_cast<int16_t>(1 << bits) : 256;
    for (int16_t k = 0; k < colours; ++k) {
        uint8_t best = 15;
        int16_t bestDistance = 256;   // above any tolerance of the search
        for (uint8_t m = 0; m < 15; ++m) {
            int16_t distance = ColourDistance(referenceColours[m], palette[k]);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = m;
            }
        }
        colourMap[k] = best;
    }

    for (int16_t i = 0; i < 16; ++i) palette[i] = referenceColours[i];
    ProgramPalette(16);
}
