// The choice of video mode for the image and the loading of the palette into the DAC.
#include "image/video_mode.h"

#include "image/image.h"
#include "image/svga_modes.h"
#include "image/true_colour.h"
#include "platform/bios.h"
#include "platform/graph.h"

DisplayInfo displayInfo;

void ResetDisplayGeometry() {
    displayInfo.screenWidth = 0;
    displayInfo.screenHeight = 0;
    displayInfo.bitsPerPixel = 0;
    displayInfo.videoMemory = 0;
}

namespace {

// Modes to try, best first, ended by 0. Mode 19 heads the colour lists only for small
// images (and, below 8 bits, only for GIF); the rest fall through to what the adapter has.
const int16_t MonoModes[] = {17, 15, 6, 8, 0};
const int16_t ColourModes[] = {19, 18, 14, 13, 17, 15, 6, 8, 0};

int16_t FirstAcceptedMode(const int16_t* modes) {
    for (; *modes != 0; ++modes) {
        if (_setvideomode(*modes) != 0) return *modes;
    }
    return 0;
}

}  // namespace

int16_t TakesSmallColourMode() {
    int16_t bits = imageInfo.bitsPerPixel;
    if (imageInfo.modeWidth > 320 || imageInfo.modeHeight > 200 || bits == 1 || bits == 2) return 0;
    // A true-colour image takes the list of an 8-bit one.
    // A palette PNG chooses as a GIF of its depth does.
    return bits == 8 || IsTrueColourImage() || imageInfo.format == FormatGif || imageInfo.format == FormatPng;
}

int16_t ChooseVideoMode() {
    if (loadOffScreen) {
        // A picture made off the screen: 256 colours, the screen left as it is.
        displayInfo.currentMode = 19;
        displayInfo.screenWidth = 640;
        displayInfo.screenHeight = 480;
        displayInfo.bitsPerPixel = 8;
        displayInfo.videoMemory = 256;
        return 19;
    }
    if (displayInfo.forced == 0) {
        int16_t bits = imageInfo.bitsPerPixel;
        int16_t chosen;
        if (bits == 1 || bits == 2) {
            chosen = FirstAcceptedMode(MonoModes);
        } else {
            // What the VGA would reduce, a Super VGA shows in a mode of its own.
            chosen = VgaShowsWithoutReduction() ? 0 : SetSuperVgaModeForImage();
            if (chosen == 0) chosen = FirstAcceptedMode(TakesSmallColourMode() ? ColourModes : ColourModes + 1);
        }
        if (chosen == 0) {
            _setvideomode(_DEFAULTMODE);
            return 0;
        }
        displayInfo.currentMode = static_cast<uint16_t>(chosen);
    }
    videoconfig config;
    _getvideoconfig(&config);
    displayInfo.screenWidth = config.numxpixels;
    displayInfo.screenHeight = config.numypixels;
    displayInfo.bitsPerPixel = config.bitsperpixel;
    displayInfo.videoMemory = static_cast<uint16_t>(config.memory);
    return static_cast<int16_t>(displayInfo.currentMode);
}

int16_t DisplayPixelBytes() {
    int16_t bits = displayInfo.bitsPerPixel;
    return bits > 16 ? 3 : bits > 8 ? 2 : 1;
}

uint16_t RowImageWidth(uint16_t pixels) {
    int16_t bits = displayInfo.bitsPerPixel;
    if (bits == 8) return static_cast<uint16_t>(pixels * 8);
    if (bits > 8) return static_cast<uint16_t>(pixels * 8 * DisplayPixelBytes());
    return pixels;
}

int16_t DisplayPaletteSize() {
    int16_t bits = displayInfo.bitsPerPixel;
    return bits >= 1 && bits <= 8 ? static_cast<int16_t>(1 << bits) : 0;
}

int16_t ProgramPalette(int16_t count) {
    if (count <= 0) return 1;
    VideoLoadDacBlock(0, static_cast<uint16_t>(count), &palette[0].red);
    return 1;
}

void ReadDisplayColours() { VideoReadDacBlock(0, 256, &palette[0].red); }
