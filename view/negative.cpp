// The negative's two ways, chosen by whose colours the screen shows: complements in the
// DAC for colours the viewer chose, inverted indices for a picture's own palette.
#include "view/negative.h"

#include "image/image.h"
#include "image/palette_choice.h"
#include "image/true_colour.h"
#include "image/video_mode.h"
#include "platform/bios.h"
#include "view/view_state.h"

int16_t ColoursChosenByViewer() {
    return IsTrueColourImage() || imageInfo.frameCount > 1 || PaletteColoursChosen() ? 1 : 0;
}

int16_t NegativeInDac() {
    return viewState.invert != 0 && displayInfo.bitsPerPixel >= 4 && displayInfo.bitsPerPixel <= 8 &&
                   ColoursChosenByViewer()
               ? 1
               : 0;
}

int16_t InvertsIndices() { return viewState.invert != 0 && !NegativeInDac() ? 1 : 0; }

void ShowScreenColours() {
    if (displayInfo.bitsPerPixel < 4 || imageInfo.bitsPerPixel < 4) return;
    int16_t count = DisplayPaletteSize();   // none in a direct-colour mode
    if (count == 0) return;
    if (!NegativeInDac()) {
        ProgramPalette(count);
        return;
    }
    static uint8_t complement[256 * 3];
    for (int16_t i = 0; i < count; ++i) {
        complement[3 * i] = static_cast<uint8_t>(63 - (palette[i].red & 63));
        complement[3 * i + 1] = static_cast<uint8_t>(63 - (palette[i].green & 63));
        complement[3 * i + 2] = static_cast<uint8_t>(63 - (palette[i].blue & 63));
    }
    VideoLoadDacBlock(0, static_cast<uint16_t>(count), complement);
}

void ComplementColours(int32_t* colours, int16_t count) {
    for (int16_t i = 0; i < count; ++i) {
        int32_t c = colours[i];
        int32_t red = 63 - (c & 63), green = 63 - ((c >> 8) & 63), blue = 63 - ((c >> 16) & 63);
        colours[i] = (blue << 16) | (green << 8) | red;
    }
}
