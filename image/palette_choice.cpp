// The D key's way for paletted stills: the image's own indices stored and counted, then
// the display's colours chosen from those counts and the stored rows mapped to them.
#include "image/palette_choice.h"

#include <cstring>

#include "image/colour.h"
#include "image/colour_choice.h"
#include "image/image.h"
#include "image/image.h"
#include "image/progress.h"
#include "image/row_sink.h"
#include "image/row_store.h"
#include "image/true_colour.h"
#include "image/video_mode.h"

uint16_t paletteDiffusion = 0;

namespace {

// The image's own colours, kept from its first row on (the rule's reduction shown
// meanwhile writes its reference colours over the palette's first entries), and how many
// stored pixels have each index.
PaletteEntry imageColours[256];
uint32_t indexCounts[256];
// The load whose rows were counted: loadsStarted when its first row came.
uint32_t countedLoad = 0;

uint8_t EightBits(uint8_t component) {
    component &= 63;
    return static_cast<uint8_t>((component << 2) | (component >> 4));
}

}  // namespace

int16_t PaletteChoiceApplies() {
    int16_t imageBits = imageInfo.bitsPerPixel, displayBits = displayInfo.bitsPerPixel;
    if (IsTrueColourImage() || imageInfo.frameCount > 1 || imageBits < 2 || imageBits > 8) return 0;
    if (displayBits == 4) return imageBits > 4;
    return displayBits == 1;
}

int16_t PaletteColoursChosen() { return paletteDiffusion != 0 && PaletteChoiceApplies() ? 1 : 0; }

int16_t DeliverRowForChoice(uint8_t* image, uint16_t count, uint16_t order) {
    if (countedLoad != loadsStarted) {
        countedLoad = loadsStarted;
        memcpy(imageColours, palette, sizeof imageColours);
        memset(indexCounts, 0, sizeof indexCounts);
    }
    uint8_t* row = image + RowImageHeader;
    uint16_t length = imageInfo.rowLength;
    uint16_t y = imageInfo.currentRow;
    if (count < length) memset(row + count, 0, length - count);
    int16_t stored = 1;
    if (static_cast<int32_t>(y) < imageInfo.height) {
        for (uint16_t i = 0; i < length; ++i) indexCounts[row[i]]++;
        stored = order == RowAtItsPlace ? StoreRowAt(row) : StoreRow(row);
    }
    ReduceRowColours(row, static_cast<int16_t>(length));
    ShowProgressRow(image, 0, static_cast<int16_t>(y), length);
    return stored;
}

void ChooseStoredColours() {
    if (!PaletteColoursChosen() || imageInfo.height <= 0) return;
    if (countedLoad != loadsStarted) {
        // No row came: the rows without data show in the rule's colours.
        ReduceRowColours(&rowStore.blankColour, 1);
        return;
    }
    // The rows without data hold the blank colour's index, counted without being read.
    uint16_t height = static_cast<uint16_t>(imageInfo.height);
    uint32_t blankRows = 0;
    for (uint16_t y = 0; y < height; ++y) blankRows += RowHoldsData(y) ? 0 : 1;
    indexCounts[rowStore.blankColour] += blankRows * imageInfo.rowLength;
    BeginColourChoice();
    for (int16_t i = 0; i < 256; ++i) {
        const PaletteEntry& c = imageColours[i];
        CountWeightedColour(EightBits(c.red), EightBits(c.green), EightBits(c.blue), indexCounts[i]);
    }
    if (displayInfo.bitsPerPixel == 4) {
        PaletteEntry chosen[16];
        int16_t n = ChooseColours(16, chosen);
        for (int16_t i = 0; i < 16; ++i) palette[i] = i < n ? chosen[i] : PaletteEntry{0, 0, 0};
        ProgramPalette(16);
    } else {
        // Black and white, told apart by lightness.
        static const PaletteEntry blackAndWhite[2] = {{0, 0, 0}, {63, 63, 63}};
        UseColours(blackAndWhite, 2);
    }
    // What each index stands for: its colour, or on a two-colour display its lightness as
    // a grey, so that the error spread is one of lightness alone (a saturated colour's
    // error in one component could never be made up where that component is 0).
    static uint8_t shown[256][3];
    for (int16_t i = 0; i < 256; ++i) {
        const PaletteEntry& c = imageColours[i];
        uint8_t red = EightBits(c.red), green = EightBits(c.green), blue = EightBits(c.blue);
        if (displayInfo.bitsPerPixel != 4) red = green = blue = static_cast<uint8_t>((299 * red + 587 * green + 114 * blue + 500) / 1000);
        shown[i][0] = red;
        shown[i][1] = green;
        shown[i][2] = blue;
    }
    // The rows without data take the colour nearest theirs, without being mapped.
    uint8_t blank = 0;
    BeginColourMapping(1, 0);
    MapColourRow(shown[rowStore.blankColour], &blank, 1);
    rowStore.blankColour = blank;
    uint16_t width = imageInfo.rowLength;
    BeginColourMapping(static_cast<int16_t>(width), 1);
    uint8_t* mapped = rowBuffer + RowImageHeader;
    for (uint16_t y = 0; y < height; ++y) {
        if (!RowHoldsData(y)) continue;
        const uint8_t* row = FetchStoredRow(y);
        for (uint16_t x = 0; x < width; ++x) memcpy(trueColourRow + 3 * x, shown[row[x]], 3);
        MapColourRow(trueColourRow, mapped, static_cast<int16_t>(width));
        if (ReplaceStoredRow(y, mapped) == 0) break;
    }
    // The read window held the image's indices.
    rowStore.bytesHeld = 0;
    rowStore.windowStart = 0;
}
