// The help screen, the palette swatches and the colour keys (Ctrl or Alt with R, G, B).
#include "shell/screens.h"

#include "load/load.h"
#include "image/palette_choice.h"
#include "image/svga_modes.h"
#include "image/true_colour.h"
#include "image/video_mode.h"
#include "platform/bios.h"
#include "platform/graph.h"
#include "shell/image_list.h"
#include "shell/playback.h"
#include "view/colour_offsets.h"
#include "view/negative.h"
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

// Below the others, while more than one image is browsed: two columns of 36 characters,
// the key column 18 wide.
const ListHelpLine listHelpLines[7] = {
    {22, 6, "Space, Backspace  Next or previous"},
    {23, 6, "Ctrl+Home, End    First or last"},
    {24, 6, "Ctrl+PgUp, PgDn   Ten back or on"},
    {25, 6, "/                 Fit to the screen"},
    {22, 43, "Enter             Thumbnail index"},
    {23, 43, "S                 Status line"},
    {24, 43, "F9                Slideshow"},
};
// Below the others while an animation is shown, or a true-colour image (never both);
// with a list, in the short form, in the free place of the list's second column.
const char animationHelpLine[] = "A                           Pause or resume the animation";
const char diffusionHelpLine[] = "D                           Error diffusion on or off";
// On a Super VGA: below the others, or in the short form beside F1's line with a list.
const char superVgaHelpLine[] = "F8                          Super VGA mode of the image, then deeper";
const char superVgaListHelpLine[] = "F8  Super VGA, deeper";
const char animationListHelpLine[] = "A                 Pause animation";
const char diffusionListHelpLine[] = "D                 Error diffusion";

namespace {

// The image's own colours back into the DAC, where display and image have 16 or 256.
void RestoreImageColours() { ShowScreenColours(); }

}  // namespace

void ShowHelp() {
    _setvideomode(_DEFAULTMODE);
    _settextcolor(15);
    _setbkcolor(0x2A0000);   // blue; a text mode takes it as background 0
    int16_t list = ImagesInList() > 1;
    int16_t firstRow = list ? 1 : 2;
    for (int16_t i = 0; i < 21; ++i) {
        _settextposition(static_cast<int16_t>(i + firstRow), 6);
        _outtext(helpLines[i]);
    }
    for (const ListHelpLine& line : listHelpLines) {
        if (!list) break;
        _settextposition(line.row, line.column);
        _outtext(line.text);
    }
    const char* extra = AnimationShown()      ? (list ? animationListHelpLine : animationHelpLine)
                        : IsTrueColourImage() || PaletteChoiceApplies() ? (list ? diffusionListHelpLine : diffusionHelpLine)
                                              : nullptr;
    if (extra != nullptr) {
        _settextposition(list ? 25 : 23, list ? 43 : 6);
        _outtext(extra);
    }
    if (SuperVgaPresent()) {
        _settextposition(list ? firstRow : 24, list ? 56 : 6);
        _outtext(list ? superVgaListHelpLine : superVgaHelpLine);
    }
    KeyRead();
    _setvideomode(static_cast<int16_t>(displayInfo.currentMode));
    RestoreImageColours();
    LayoutAndRedraw(0);
}

void ShowPaletteSwatches() {
    if (KeyShiftState() & ShiftAlt) RestoreImageColours();
    // 17 x 9 rectangles on a 16 x 8 grid: each overlaps its right and lower neighbours.
    int16_t colours = DisplayPaletteSize();   // none in a direct-colour mode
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
