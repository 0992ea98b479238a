#pragma once
// The thumbnail index (Enter): the list as a grid of thumbnails in the adapter's best
// 16-colour mode (or its two-colour mode, dithered; on a Super VGA the largest
// 256-colour mode its memory holds), the selected one framed; arrows,
// PgUp, PgDn, Home and End move, Enter shows the selected image, M marks it, ESC or q ends the program.
// Thumbnails are made only for the page on screen, one at a time while no key waits.
#include <cstdint>
#include <vector>

#include "load/load.h"

struct ThumbnailIndex {
    std::vector<int32_t> entries;     // the list entries the index shows, in order
    int32_t selected = 0;             // a place in entries
    int32_t pageStart = 0;
    int16_t mode = 0;
    int16_t colours = 0;              // 256, 16 or 2
    int16_t columns = 0, rows = 0;    // cells on a page
    int16_t cellWidth = 0, cellHeight = 0;
    int16_t textHeight = 0;           // of the mode's font
    uint16_t boxWidth = 0, boxHeight = 0;
    uint16_t pixelAspect = 1000;      // how much taller than wide a screen pixel is, x 1000
    PaletteEntry shown[256] = {};     // the colours the page shows
    uint8_t pageChosen = 0;           // the colours are chosen for the thumbnails ready
    uint8_t held = 0;                 // thumbnails made but not yet drawn
    uint32_t pageBegun = 0;           // the PC's clock when the page was framed
    uint8_t negative = 0;             // I: the page shows each colour's complement
};
extern ThumbnailIndex thumbnailIndex;

void ResetThumbnailIndex();

// Runs the index until Enter shows an image (0) or the run ends (1: ESC, the right mouse
// button, or ESC during the image's load).
int16_t ShowThumbnailIndex();
// The same with the entry to select first (the first place when the index lacks it).
// M marks the selected cell, I shows the page's negative, q quits as ESC does.
int16_t ShowThumbnailIndexAt(int32_t selectedEntry);

// The layout for a screen: cells, boxes and pixel aspect; for tests as well.
void LayOutIndex(int16_t screenWidth, int16_t screenHeight, int16_t textRows);
// Selection moves: by key word, the place it leads to in entries (the same when none).
int32_t IndexPlaceAfterKey(uint16_t keyWord);
