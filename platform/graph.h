#pragma once
// The DOS graphics library, as far as the viewer uses it. Coordinates are screen
// pixels from the top left; text rows and columns count from 1.
#include <cstdint>

struct videoconfig {
    int16_t numxpixels;     // pixels across
    int16_t numypixels;     // pixels down
    int16_t numtextcols;
    int16_t numtextrows;
    int16_t numcolors;
    int16_t bitsperpixel;   // 1, 2 (mode 15), 4 or 8
    int16_t numvideopages;
    int16_t mode;
    int16_t adapter;
    int16_t monitor;
    int16_t memory;         // video memory in KB
};

enum : int16_t {
    _DEFAULTMODE = -1,      // the mode in force when the program started
    _GCLEARSCREEN = 0,
    _GBORDER = 2,
    _GFILLINTERIOR = 3,
    _GPSET = 3,             // _putimage action: image pixels replace the screen's
};

// Non-zero on success, 0 when the adapter or its monitor cannot show the mode.
int16_t _setvideomode(int16_t mode);
videoconfig* _getvideoconfig(videoconfig* config);

// image: 16-bit width (bits per plane row), 16-bit height, then the data. For 1-bit
// modes the width is in pixels and rows are packed MSB first; for the 16-colour modes
// the width is in pixels and each row is four plane rows of ceil(w/8) bytes, plane 0
// first; mode 15 takes two plane rows; mode 19 takes a byte per pixel with the width
// given as pixels x 8. An image not wholly on the screen is not drawn.
void _putimage(int16_t x, int16_t y, const uint8_t* image, int16_t action);
int16_t _grstatus();        // 0 after a call that succeeded, negative for an error

int16_t _setcolor(int16_t colour);
int16_t _setpixel(int16_t x, int16_t y);   // off-screen points are ignored
int16_t _rectangle(int16_t control, int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// Colours are 0x00BBGGRR with 6-bit components. In modes 17 to 19 a component above
// 63 fails the call (result -1); in the other modes components are clamped to 63.
// Result: the previous colour, or -1.
int32_t _remappalette(int16_t index, int32_t colour);
// One entry per colour of the mode; a table with an entry out of range changes
// nothing in modes 17 to 19. Non-zero on success.
int16_t _remapallpalette(const int32_t* colours);

void _clearscreen(int16_t area);
void _settextposition(int16_t row, int16_t column);
void _outtext(const char* text);
int16_t _settextcolor(int16_t index);       // previous text colour
int32_t _setbkcolor(int32_t colour);        // previous background colour
