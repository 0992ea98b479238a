// Rows of true-colour images into display indices: counted in the first pass (shown
// meanwhile in a fixed palette), mapped to the chosen colours in the second.
#include "image/true_colour.h"

#include "image/colour_choice.h"
#include "image/direct_colour.h"
#include "image/image.h"
#include "image/row_store.h"
#include "image/video_mode.h"

uint16_t trueColourPass = 0;
uint16_t trueColourDiffusion = 1;

namespace {

bool countingStarted = false;

int32_t Luma(const uint8_t* rgb) { return (77 * rgb[0] + 150 * rgb[1] + 29 * rgb[2]) >> 8; }

// The progress picture of the first pass, before any colour is chosen: a 6 x 6 x 6 cube
// on a 256-colour display, grey levels on the others.
void ProgramPreviewColours() {
    int16_t bits = displayInfo.bitsPerPixel;
    if (bits == 8) {
        for (int16_t i = 0; i < 216; ++i)
            palette[i] = PaletteEntry{static_cast<uint8_t>(i / 36 * 63 / 5), static_cast<uint8_t>(i / 6 % 6 * 63 / 5),
                                      static_cast<uint8_t>(i % 6 * 63 / 5)};
        for (int16_t i = 216; i < 256; ++i) palette[i] = PaletteEntry{0, 0, 0};
        ProgramPalette(256);
    } else if (bits == 4) {
        for (int16_t i = 0; i < 16; ++i) {
            uint8_t grey = static_cast<uint8_t>(i * 63 / 15);
            palette[i] = PaletteEntry{grey, grey, grey};
        }
        ProgramPalette(16);
    }
}

void MapPreviewRow(const uint8_t* rgb, uint8_t* pixels, int16_t count) {
    int16_t bits = displayInfo.bitsPerPixel;
    for (int16_t i = 0; i < count; ++i, rgb += 3) {
        if (bits == 8) {
            pixels[i] = static_cast<uint8_t>((rgb[0] * 5 + 127) / 255 * 36 + (rgb[1] * 5 + 127) / 255 * 6 +
                                             (rgb[2] * 5 + 127) / 255);
        } else {
            int32_t levels = bits == 4 ? 15 : bits == 2 ? 3 : 1;
            pixels[i] = static_cast<uint8_t>((Luma(rgb) * levels + 127) / 255);
        }
    }
}

}  // namespace

int16_t IsTrueColourImage() {
    int16_t bits = imageInfo.bitsPerPixel;
    return bits == 16 || bits == 24 || bits == 32;
}

namespace {

// The first pass's first row: the count begins and the preview's colours are shown.
void StartCounting() {
    if (countingStarted) return;
    countingStarted = true;
    BeginColourChoice();
    ProgramPreviewColours();
}

}  // namespace

void CountTrueColourRow(int16_t count, int16_t preview) {
    StartCounting();
    CountColours(trueColourRow, count);
    if (preview) MapPreviewRow(trueColourRow, rowBuffer + RowImageHeader, count);
}

void PreviewTrueColourRow(int16_t count) {
    StartCounting();
    MapPreviewRow(trueColourRow, rowBuffer + RowImageHeader, count);
}

void MapTrueColourRow(int16_t count) {
    uint8_t* pixels = rowBuffer + RowImageHeader;
    MapColourRow(trueColourRow, pixels, count);
    if (count < static_cast<int16_t>(imageInfo.rowLength))
        for (uint16_t i = static_cast<uint16_t>(count > 0 ? count : 0); i < imageInfo.rowLength; ++i) pixels[i] = 0;
}

LoadStatus BeginTrueColourMapping() {
    if (!countingStarted) BeginColourChoice();   // no row was counted: black
    int16_t bits = displayInfo.bitsPerPixel;
    if (bits >= 4) {
        PaletteEntry chosen[256];
        int16_t colours = static_cast<int16_t>(1 << bits);
        int16_t n = ChooseColours(colours, chosen);
        for (int16_t i = 0; i < colours; ++i) palette[i] = i < n ? chosen[i] : PaletteEntry{0, 0, 0};
        ProgramPalette(colours);
    } else if (bits == 2) {
        // The four-colour monochrome mode shows four grey levels.
        static const PaletteEntry greys[4] = {{0, 0, 0}, {21, 21, 21}, {42, 42, 42}, {63, 63, 63}};
        UseColours(greys, 4);
    } else {
        static const PaletteEntry blackAndWhite[2] = {{0, 0, 0}, {63, 63, 63}};
        UseColours(blackAndWhite, 2);
    }
    BeginColourMapping(imageInfo.width, static_cast<int16_t>(trueColourDiffusion));
    trueColourPass = 2;
    return LoadContinue;
}

void ResetTrueColour() {
    trueColourPass = 0;
    BeginDirectColour();
    countingStarted = false;
}
