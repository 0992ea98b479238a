#include "shell/screens.h"

#include "load/load.h"
#include "load/true_colour.h"
#include "load/video_mode.h"
#include "platform/bios.h"
#include "platform/graph.h"
#include "shell/image_list.h"
#include "shell/playback.h"
#include "view/view_state.h"

// The help text, one line per screen row from row 2. The key column is 28 wide; the
// arrow line uses the code page 437 arrow glyphs up, down, left, right.
const char* const helpLines[21] = {
    "F1                          Display this window ",
    "F2                          Switch mode to 640 x 200,   2 colors",
    "F3                          Switch mode to 640 x 480,   2 colors",
    "F4                          Switch mode to 320 x 200,  16 colors",
    "F5                          Switch mode to 640 x 200,  16 colors",
    "F6                          Switch mode to 640 x 480,  16 colors",
    "F7                          Switch mode to 320 x 200, 256 colors",
    "\x18 \x19 \x1b \x1a"
    "                     "
    "Scroll up, down, left, or right ",
    "PgUp, PgDn                  Page up, down",
    "Shift+Tab,",
    "Ctrl+LeftArrow, Delete      Page left",
    "Tab,",
    "Ctrl+RightArrow, End        Page Right",
    "H, V                        Flip horizontally or vertically ",
    "+, -                        Zoom in or out ",
    "], [                        Rotate clockwise or counter-clockwise ",
    "I                           Invert colors of graphic image ",
    "Alt+P                       Display the palette that was used to",
    "                            render the image",
    "HOME                        Return to original position and size ",
    "ESC                         Quit ",
};

// Below the others, while more than one image is browsed.
const char listHelpLine[] = "Space, Backspace            Show the next or previous image";
// Below those, while an animation is shown.
const char animationHelpLine[] = "A                           Pause or resume the animation";

// Below them all, while a true-colour image is shown: the key that reloads it with or
// without error diffusion.
const char diffusionHelpLine[] = "D                           Error diffusion on or off";

// Added to the red, green and blue of palette entries 0 to 15 by the colour keys.
int16_t redOffset = 0;
int16_t greenOffset = 0;
int16_t blueOffset = 0;

namespace {

// The image's own colours back into the DAC, where display and image have 16 or 256.
void RestoreImageColours() {
    if (displayInfo.bitsPerPixel >= 4 && imageInfo.bitsPerPixel >= 4) {
        ProgramPalette(static_cast<int16_t>(1 << displayInfo.bitsPerPixel));
    }
}

}  // namespace

void ShowHelp() {
    _setvideomode(_DEFAULTMODE);
    _settextcolor(15);
    _setbkcolor(0x2A0000);   // blue; a text mode takes it as background 0
    for (int16_t i = 0; i < 21; ++i) {
        _settextposition(static_cast<int16_t>(i + 2), 6);
        _outtext(helpLines[i]);
    }
    int16_t row = 23;
    if (ImagesInList() > 1) {
        _settextposition(row++, 6);
        _outtext(listHelpLine);
    }
    if (AnimationShown()) {
        _settextposition(row++, 6);
        _outtext(animationHelpLine);
    }
    if (IsTrueColourImage()) {
        _settextposition(row, 6);
        _outtext(diffusionHelpLine);
    }
    KeyRead();
    _setvideomode(static_cast<int16_t>(displayInfo.currentMode));
    RestoreImageColours();
    LayoutAndRedraw(0);
}

void ShowPaletteSwatches() {
    if (KeyShiftState() & ShiftAlt) RestoreImageColours();
    // 17 x 9 rectangles on a 16 x 8 grid: each overlaps its right and lower neighbours.
    int16_t colours = static_cast<int16_t>(1 << displayInfo.bitsPerPixel);
    for (int16_t i = 0; i < colours; ++i) {
        int16_t left = static_cast<int16_t>(16 * (i % 16));
        int16_t top = static_cast<int16_t>(8 * (i / 16));
        _setcolor(i);
        _rectangle(_GFILLINTERIOR, left, top, static_cast<int16_t>(left + 16),
                   static_cast<int16_t>(top + 8));
    }
}

void AdjustColour(char component) {
    if ((KeyShiftState() & (ShiftCtrl | ShiftAlt)) == 0) return;
    if (displayInfo.bitsPerPixel != 4 || imageInfo.bitsPerPixel != 4) return;
    int16_t step = (KeyShiftState() & ShiftAlt) ? 10 : -10;   // Ctrl+Alt raises
    if (component == 'r') redOffset = static_cast<int16_t>(redOffset + step);
    if (component == 'g') greenOffset = static_cast<int16_t>(greenOffset + step);
    if (component == 'b') blueOffset = static_cast<int16_t>(blueOffset + step);

    ApplyColourOffsets();
}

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
