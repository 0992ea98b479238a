#pragma once
// PCX: one plane of 1, 2, 4 or 8 bits, two to four planes of one bit each, or three
// planes of 8 bits (a fourth ignored) as true colour; run-length encoded (or stored
// plain). Inside the decoder every image is 1, 4, 8 or 24 bits per pixel.
#include <array>
#include <cstdint>

#include "image/image.h"

constexpr uint16_t PcxHeaderBytes = 128;
constexpr uint16_t PcxEndPaletteBytes = 769;   // marker byte 12, then 256 x red, green, blue

// The fields of the 128-byte file header that the decoder reads.
struct PcxHeader {
    uint8_t manufacturer = 0;
    uint8_t version = 0;        // 3: no header palette; 5: a 256-colour palette may end the file
    uint8_t encoding = 0;       // 0: lines stored plain; anything else: run-length encoded
    int8_t bitsPerPixel = 0;    // per plane
    int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    uint8_t colormap[48] = {};  // 16 entries of red, green, blue
    int8_t planes = 0;
    uint16_t bytesPerLine = 0;  // bytes of one plane line in the data
};
extern PcxHeader pcxHeader;

// How a finished scan line becomes a row of one byte per pixel.
enum : uint16_t {
    PcxNotPcx = 0,     // a header the probe does not take for PCX
    PcxBits1 = 1,      // one plane of 1 bit: 8 pixels per byte
    PcxBits2 = 2,      // one plane of 2 bits: 4 pixels per byte, the first in the top bits
    PcxNibbles = 3,    // one plane of 4 bits: SplitNibbles
    PcxPlanes = 4,     // two to four plane lines: PlanesToNibbles
    PcxBytes = 5,      // one plane of 8 bits: the line as it stands
    PcxTrueColour = 6, // red, green and blue planes of 8 bits to one true-colour row
    PcxRefused = 7,    // several planes of 2 or 4 bits: taken for PCX, not shown
    PcxTooDeep = 8,    // several planes of 8 bits or more that are no true colour: not taken
};

// How the header's image is laid out in the decoder. The scan line is decoded into
// scanLineTotal bytes, plane k from k x planeStride; bytes past the total are dropped.
struct PcxLayout {
    uint16_t unpack = 0;
    int16_t bits = 0;
    int16_t width = 0;
    int16_t height = 0;
    uint16_t rowBytes = 0;
    uint16_t planeStride = 0;
    uint32_t scanLineTotal = 0;
};

// Working state of the data decoder, kept between batches (its input is the image
// file's window). A batch ends between run items, so no run is carried over.
struct PcxState {
    uint16_t unpack = 0;         // PcxBits1 to PcxBytes
    uint16_t planeStride = 0;    // distance between plane lines in the row buffer
    uint32_t scanLineTotal = 0;  // bytes of a scan line that the line buffer takes
    uint16_t plane = 0;          // plane line being filled, 0 to planes - 1
    uint16_t column = 0;         // next byte within the plane line in the row buffer
    uint16_t lineBytes = 0;      // data bytes counted into the current plane line
};
extern PcxState pcxState;

// 16 colours stored as blue, green, red and a zero byte, 8-bit components.
extern const uint8_t DefaultPcxColours[16][4];
// Entry v: bit 7 - n of v at bit 3 of the nibble of pixel n, pixel 0 in the high
// nibble of byte 0, pixel 7 in the low nibble of byte 3.
extern const std::array<std::array<uint8_t, 4>, 256> PlaneSpreadTable;

// The decoder's operations for the load driver.
bool StartsPcx(const uint8_t* header, uint16_t count);
// The one decision on depths: how the scan lines of a header's planes and bits per pixel
// (each signed 8-bit) are unpacked, PcxRefused, or PcxNotPcx.
uint16_t PcxUnpacking(int8_t planes, int8_t bits);
LoadStatus CheckPcxFile(const char* path, const uint8_t* bytes, uint16_t count, uint32_t length);
LoadStatus ShowPcxColours();   // the header's, the end palette's or the built-in colours: 0
LoadStatus DecodePcxBatch(uint16_t rows);   // 0, 1 or 2
// The header check alone, on a file's first 128 bytes: 0, or 100 with the reason noted.
// Changes no other load state.
LoadStatus CheckPcxHeader(const uint8_t* bytes, uint16_t count);
LoadStatus ReadPcxHeader();    // 0, 2 for a depth no unpacking shows, or 100
LoadStatus FinishPcxRow();     // the scan line in the row buffer to a stored row: 0, or 2
// Four plane lines of count / 4 bytes each (plane k at k x count / 4 of source) to count
// bytes of packed 4-bit pixels, plane k giving bit k of each pixel.
void PlanesToNibbles(uint16_t count, uint8_t* target, const uint8_t* source);
// BytesPerLine bytes of packed 4-bit pixels to one byte per pixel, high nibble first.
int16_t SplitNibbles(uint8_t* target, const uint8_t* source);
void ResetPcxState();
// Back to the first row for the second pass of a true-colour load; the header stays read.
void RewindPcxDecoder();
