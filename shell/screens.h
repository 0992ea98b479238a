#pragma once
// Help, palette swatches and colour adjustment.
#include <cstdint>

extern const char* const helpLines[21];
extern const char listHelpLine[];   // row 23, while more than one image is browsed
extern const char diffusionHelpLine[];   // below, while a true-colour image is shown
extern const char animationHelpLine[];   // below, while an animation is shown
extern int16_t redOffset;
extern int16_t greenOffset;
extern int16_t blueOffset;

void ShowHelp();
void ShowPaletteSwatches();
void AdjustColour(char component);
void ResetColourOffsets();
// The colour offsets on the 16 colours of a 16-colour image, as the colour keys set them.
void ApplyColourOffsets();
