#pragma once
// The video mode in force and the programming of the DAC from the palette.
#include <cstdint>

struct DisplayInfo {
    uint16_t currentMode = 0;
    uint16_t forced = 0;
    int16_t screenWidth = 0;
    int16_t screenHeight = 0;
    int16_t bitsPerPixel = 0;   // 1, 2, 4 or 8
    uint16_t videoMemory = 0;   // KB
};
extern DisplayInfo displayInfo;

int16_t ChooseVideoMode();            // the mode now in force, or 0
// 1 when the image takes the 320 x 200 256-colour mode first: at most 320 x 200, and 8
// bits, true colour, or a GIF or palette PNG of more than 2 bits. The thumbnails keep that mode's shape.
int16_t TakesSmallColourMode();
int16_t ProgramPalette(int16_t count);
// The colours the display shows now, for every value 0 to 255, into the palette.
void ReadDisplayColours();
void ResetDisplayGeometry();          // screen size, depth and memory to 0
