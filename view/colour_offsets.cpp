// The colour keys' offsets on the 16 colours of a 16-colour image.
#include "view/colour_offsets.h"

#include "image/image.h"
#include "image/video_mode.h"
#include "platform/graph.h"

// Added to the red, green and blue of palette entries 0 to 15 by the colour keys.
int16_t redOffset = 0;
int16_t greenOffset = 0;
int16_t blueOffset = 0;

void ApplyColourOffsets() {
    if (displayInfo.bitsPerPixel != 4 || imageInfo.bitsPerPixel != 4) return;
    // Always from the image's own palette, so the three offsets add up and nothing drifts.
    // Components wrap modulo 256 and are not held to 0..63.
    for (int16_t i = 0; i < 16; ++i) {
        uint8_t red = static_cast<uint8_t>(palette[i].red + static_cast<uint8_t>(redOffset));
        uint8_t green = static_cast<uint8_t>(palette[i].green + static_cast<uint8_t>(greenOffset));
        uint8_t blue = static_cast<uint8_t>(palette[i].blue + static_cast<uint8_t>(blueOffset));
        int32_t colour = static_cast<int32_t>(blue) * 65536 + static_cast<int32_t>(green) * 256 + red;
        remapTable[i] = colour;
        _remappalette(i, colour);
    }
}

void ResetColourOffsets() { redOffset = greenOffset = blueOffset = 0; }
