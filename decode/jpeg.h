#pragma once
// JPEG through libjpeg-turbo's scanline reading, one row at a time: baseline, extended,
// progressive and arithmetic-coded, with restart markers. Greyscale comes as one grey
// level a pixel (its palette the 256 greys); YCbCr and RGB as red, green, blue; CMYK and
// YCCK as Adobe writes them, inverted, shown as browsers show them. Decoded as Pillow
// decodes: accurate integer IDCT, fancy upsampling.
#include <cstdint>

#include "decode/byte_source.h"
#include "decode/library_picture.h"
#include "image/image.h"

// What the decoder keeps. All zero after CloseJpeg.
struct JpegState {
    LibraryPicture image;         // size, orientation, the rows delivered, failure
    uint16_t components = 0;      // in the file: 1, 3 or 4
    uint16_t grey = 0;            // 1: rows of one grey byte a pixel
    uint16_t inks = 0;            // 1: CMYK or YCCK, turned into red, green, blue
    uint16_t progressive = 0;
    uint16_t arithmetic = 0;
    uint16_t started = 0;         // 1: the decompression runs and rows can be read
    uint16_t cutShort = 0;        // 1: the file ended before the picture did
    uint16_t rowsWithData = 0;    // of a picture of one scan cut short: the rows that come, else 0
    uint8_t* inputBuffer = nullptr;
    uint8_t* inkRow = nullptr;    // one CMYK row, for an image of inks
};
extern JpegState jpegState;

// Reads the header and starts the decompression (which, for a progressive image, reads
// the whole file): 0, 100 (not a JPEG this viewer reads) or 101 (not enough DOS memory),
// the reason noted with NoteLoadReason. The image file is read from its first byte on.
// A stream that fails after its header gives 0 and no rows, its reason noted.
LoadStatus OpenJpeg(ReadBytesRoutine read);
// The next row, top first, into target: width bytes of grey for a greyscale image, else
// 3 x width bytes of red, green, blue. 1 when delivered; 0 when libjpeg gave up before
// it (the reason noted) or every row was delivered. A damaged or cut-short stream that
// libjpeg goes on with gives every row, the reason noted once; but a picture cut short
// gives its rows only down to the band of rows its data ended in (in every scan, for one
// of several scans without restart markers).
int16_t DecodeJpegRow(uint8_t* target);
// Frees everything of the decoder (also after a failed OpenJpeg); the state is zero.
void CloseJpeg();

// The JPEG format of the load (decode/jpeg_format.cpp): its row of the decoder table.
bool StartsJpeg(const uint8_t* bytes, uint16_t count);
LoadStatus CheckJpegFile(const char* path, const uint8_t* bytes, uint16_t count, uint32_t length);
LoadStatus ReadJpegHeader();
LoadStatus ShowJpegColours();
void RewindJpegDecoder();
LoadStatus DecodeJpegBatch(uint16_t rows);
// The decoder closed and what the load kept of its rows given back: reset and release.
void ReleaseJpegFormat();
