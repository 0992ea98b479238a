#pragma once
// PNG through libspng, one row at a time: every colour type and bit depth, tRNS, Adam7.
// A palette image of at most 8 bits comes as one colour index a pixel with its palette;
// every other image as red, green, blue bytes, 16-bit samples cut to their high 8 bits,
// alpha put over black. Rows are delivered top first.
#include <cstdint>

#include "decode/byte_source.h"
#include "decode/library_picture.h"
#include "image/image.h"

constexpr uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// What the decoder keeps. All zero after ClosePng.
struct PngState {
    void* context = nullptr;      // libspng's, its memory from DOS
    LibraryPicture image;         // size, orientation, the rows delivered, failure
    uint8_t bitDepth = 0;         // of a sample in the file: 1, 2, 4, 8 or 16
    uint8_t colourType = 0;       // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    uint8_t interlaced = 0;       // 1: Adam7
    uint16_t paletted = 0;        // 1: rows of colour indices, colours[] their palette
    uint16_t alpha = 0;           // 1: an alpha channel or tRNS, put over black
    uint16_t entries = 0;         // of the palette
    uint8_t colours[256][3] = {}; // red, green, blue, 8 bits, over black
    uint16_t passesDone = 0;      // 1: an interlaced image's passes are over (or failed)
    uint16_t inflatedHere = 0;    // 1: the rows come from decode/png_inflate.cpp
    uint8_t* rowBytes = nullptr;  // one row as libspng gives it
    uint32_t rowSize = 0;
    uint8_t* picture = nullptr;   // an interlaced image, whole, as libspng gives it
};
extern PngState pngState;

// Reads the header chunks and sets up the row decoding: 0, 100 (not a PNG this viewer
// reads) or 101 (not enough DOS memory), the reason noted with NoteLoadReason. The
// image file is read from its first byte on.
LoadStatus OpenPng(ReadBytesRoutine read);
// The next row, top first, into target: width bytes of colour indices for a paletted
// image (and up to 7 bytes past them written), else 3 x width bytes of red, green, blue.
// 1 when delivered; 0 when the stream failed before it (the reason noted once) or every
// row was delivered. An interlaced image's rows come once its passes are over (the first
// call decodes those DecodePngPassRow has not); when its image data fails, every row
// still comes, as the passes up to the failure show it. Damage in the chunks before the
// image data gives no rows.
int16_t DecodePngRow(uint8_t* target);
// An interlaced image's passes, one row of a pass a call, into the picture: each pixel
// the passes so far gave stands as a block over the pixels no pass has reached yet, so
// the picture shows what came so far and the last pass leaves it exact. The row decoded
// into target (as DecodePngRow gives it), its place in *y and the rows its blocks cover
// from there in *rows: 1; 0 once the passes are over (all decoded, or the stream failed
// and its reason is noted), and for an image that is not interlaced.
int16_t DecodePngPassRow(uint8_t* target, uint16_t* y, uint16_t* rows);
// Frees everything of the decoder (also after a failed OpenPng); the state is zero.
void ClosePng();

// Colours of 8 bits and an alpha of 8 into red, green, blue over black, width pixels.
void PutRgbaOverBlack(const uint8_t* source, uint8_t* target, int32_t width);

// The image data of a plain PNG of 8-bit red, green, blue (and alpha) rows inflated and
// unfiltered by the decoder itself (decode/png_inflate.cpp). 1 for the pictures it takes:
// 8 bits a sample, not interlaced, RGB without a key colour or RGBA.
int16_t PngRowsInflatedHere(uint8_t bitDepth, uint8_t colourType, uint8_t interlaced, uint16_t keyColour);
// The image data begins: dataHeader is its first chunk's length and type, just read.
// LoadContinue, or LoadNoMemory with its reason noted.
LoadStatus StartInflatingPngRows(const uint8_t* dataHeader);
// The next row into target as DecodePngRow gives it, the row count moved on: 1, or 0 when
// the data failed (the reason noted, pngState failed). After the last row the file is
// read to IEND, each chunk's CRC checked, and damage there noted.
int16_t InflatePngRow(uint8_t* target);
// Its memory given back; nothing runs.
void StopInflatingPngRows();

// The PNG format of the load (decode/png_format.cpp): its row of the decoder table.
bool StartsPng(const uint8_t* bytes, uint16_t count);
LoadStatus CheckPngFile(const char* path, const uint8_t* bytes, uint16_t count, uint32_t length);
LoadStatus ReadPngHeader();
LoadStatus ShowPngColours();
void RewindPngDecoder();
LoadStatus DecodePngBatch(uint16_t rows);
// The decoder closed and what the load kept of its rows given back: reset and release.
void ReleasePngFormat();
