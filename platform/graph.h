#pragma once
// The DOS graphics library, as far as the viewer uses it. Coordinates are screen
// pixels from the top left; text rows and columns count from 1.
#include <cstdint>

struct videoconfig {
    int16_t numxpixels;     // pixels across
    int16_t numypixels;     // pixels down
    int16_t numtextcols;
    int16_t numtextrows;
    int16_t numcolors;      // 0 in the direct-colour modes: no palette
    int16_t bitsperpixel;   // 1, 2 (mode 15), 4, 8; 15, 16 or 24 in the direct-colour modes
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

// The Super VGA modes (DOSPC_ADAPTER=svga), set through its VESA BIOS:
//   colours        640x400  640x480  800x600  1024x768  1280x1024
//   16                               102h     104h      106h
//   256            100h     101h     103h     105h      107h
//   32K (5-5-5)             110h     113h     116h      119h
//   64K (5-6-5)             111h     114h     117h      11Ah
//   16M (8-8-8)             112h     115h     118h      11Bh
// A mode needs bytes per line x height (x 4 planes) of video memory: 118h 2.25 MB,
// 114h 938 KB, 105h 768 KB, 103h 469 KB.

// Non-zero on success, 0 when the adapter or its monitor cannot show the mode, or its
// video memory cannot hold it.
int16_t _setvideomode(int16_t mode);
videoconfig* _getvideoconfig(videoconfig* config);

// image: 16-bit width (bits per plane row), 16-bit height, then the data. For 1-bit
// modes the width is in pixels and rows are packed MSB first; for the 16-colour modes
// (Super VGA ones too) the width is in pixels and each row is four plane rows of
// ceil(w/8) bytes, plane 0 first; mode 15 takes two plane rows; mode 19 and the 256-
// colour Super VGA modes take a byte per pixel with the width given as pixels x 8.
// The direct-colour modes take each pixel as the video memory holds it: 2 bytes (15 and
// 16 bits) or 3 (24 bits), with the width given as pixels x 16 or pixels x 24. The
// bytes of a pixel are its value, low byte first, whose fields are those the VESA mode
// information gives (VbeGetModeInfo, platform/bios.h):
//   5-5-5 (110h ...): bits 10-14 red, 5-9 green, 0-4 blue, bit 15 unused
//   5-6-5 (111h ...): bits 11-15 red, 5-10 green, 0-4 blue
//   8-8-8 (112h ...): bytes blue, green, red
// An image not wholly on the screen is not drawn. The actions other than _GPSET combine
// a direct-colour pixel's bits.
void _putimage(int16_t x, int16_t y, const uint8_t* image, int16_t action);
// The rectangle from (x1, y1) to (x2, y2) read back into `image` in the layout above
// (_imagesize bytes, header included); nothing is read unless it is wholly on the screen.
void _getimage(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t* image);
int32_t _imagesize(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
int16_t _grstatus();        // 0 after a call that succeeded, negative for an error

// Pen and text colours are colour indices in every mode. In a direct-colour mode an
// index stands for the colour its DAC register holds when the pixel is drawn (the VGA's
// default colours at the mode set; _remappalette changes the register, not the pixels
// drawn before); _clearscreen and _setbkcolor use index 0.
int16_t _setcolor(int16_t colour);
// The previous pixel value (its low 16 bits in a direct-colour mode), or -1 for a point
// off the screen, which is ignored.
int16_t _setpixel(int16_t x, int16_t y);
int16_t _rectangle(int16_t control, int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// Colours are 0x00BBGGRR with 6-bit components. In modes 17 to 19 and the Super VGA
// modes a component above 63 fails the call (result -1); in the other modes components
// are clamped to 63.
// Result: the previous colour, or -1.
int32_t _remappalette(int16_t index, int32_t colour);
// One entry per colour of the mode (the first 16 of 256); a table with an entry out of
// range changes nothing in modes 17 to 19 and the Super VGA modes. Non-zero on success.
int16_t _remapallpalette(const int32_t* colours);

void _clearscreen(int16_t area);
void _settextposition(int16_t row, int16_t column);
void _outtext(const char* text);
int16_t _settextcolor(int16_t index);       // previous text colour
int32_t _setbkcolor(int32_t colour);        // previous background colour
