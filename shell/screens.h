#pragma once
// Help, palette swatches and colour adjustment.
#include <cstdint>

extern const char* const helpLines[21];
// While more than one image is browsed the lines above start a row higher, on row 1, and
// these follow in two columns below them, from row 22.
struct ListHelpLine {
    int16_t row, column;
    const char* text;
};
extern const ListHelpLine listHelpLines[7];
// Below the fixed lines while an animation or a true-colour image is shown: in full on
// row 23, or in the list's second column on row 25 in the short form.
extern const char animationHelpLine[];
extern const char diffusionHelpLine[];
extern const char animationListHelpLine[];
extern const char diffusionListHelpLine[];
extern const char superVgaHelpLine[];
extern const char superVgaListHelpLine[];

void ShowHelp();
void ShowPaletteSwatches();
void AdjustColour(char component);
