#pragma once
// Windows and OS/2 bitmaps: information headers of 12, 16 to 64, 40, 52, 56, 108 and 124
// bytes; 1, 2, 4 and 8 bits through a colour table, 16, 24 and 32 bits as true colour;
// uncompressed, RLE8, RLE4 and bit fields. Rows are delivered top first; uncompressed
// rows are each fetched from their own place in the file through the read window.
#include <cstdint>

#include "image/image.h"

// Header offsets and sizes of the file layout.
constexpr uint16_t BmpFileHeaderBytes = 14;
constexpr uint16_t BmpHeaderBytes = 54;        // file header and Windows information header
constexpr uint16_t BmpWindowsHeaderSize = 40;
constexpr uint16_t BmpOs2HeaderSize = 12;
constexpr uint16_t BmpOs2TableOffset = 26;     // OS/2 colour table: 3-byte entries from here
// The most header bytes any check reads: file header, a V5 header and room to spare.
constexpr uint16_t BmpHeaderReadBytes = 160;

// How the pixel data is stored.
enum : uint16_t { BmpPlain = 0, BmpRle8 = 1, BmpRle4 = 2, BmpBitFields = 3 };

// What the headers say, as a header check finds it.
struct BmpHeader {
    uint32_t headerSize = 0;
    uint32_t offset = 0;          // of the pixel data
    int16_t width = 0;
    int16_t height = 0;           // the magnitude; topDown gives the order
    uint16_t topDown = 0;
    uint16_t os2 = 0;             // 1: 12-byte header, colour table of 3-byte entries
    uint16_t bits = 0;            // in the file: 1, 2, 4, 8, 16, 24 or 32
    uint16_t storage = BmpPlain;
    uint32_t coloursUsed = 0;     // 0: as many as the gap before the pixel data holds
    uint32_t tableStart = 0;      // file offset of the colour table
    uint32_t masks[4] = {};       // red, green, blue, alpha of a true-colour pixel
};

// What the decoder keeps beyond ImageInfo. All zero after a reset.
struct BmpState {
    BmpHeader header;
    uint16_t os2 = 0;
    uint16_t topDown = 0;
    uint16_t entries = 0;         // colour-table entries read into the palette, at most 256
    uint32_t rowBytes = 0;        // of one row in the file: whole 4-byte groups
    // True colour: each component's shift, and its width scaled to 8 bits (0: absent).
    uint8_t shifts[4] = {};
    uint8_t widths[4] = {};
    uint16_t alphaUsed = 0;       // 1: the pixel has an alpha mask, and is put over black
    // RLE: where the stream goes on, where its next pixel lands, and what is left.
    uint32_t rlePosition = 0;     // file offset of the next stream byte
    int16_t rleX = 0;             // column of the next pixel
    uint16_t rleRow = 0;          // stream row being built, 0 = the first the file holds
    uint16_t rleRowSet = 0;       // 1: the stream has placed a pixel in the row being built
    uint16_t rleEnded = 0;        // 1: end of bitmap, or the stream gave out
    uint16_t rleCut = 0;          // 1: the stream gave out before the end of bitmap
    uint8_t rleUnset = 0;         // the colour index of pixels the stream leaves unset
};
extern BmpState bmpState;

// The decoder's operations for the load driver.
bool StartsBmp(const uint8_t* bytes, uint16_t count);
LoadStatus CheckBmpFile(const char* path, const uint8_t* bytes, uint16_t count, uint32_t length);
LoadStatus ReadBmpHeader();    // LoadContinue or LoadBadFile
LoadStatus ShowBmpColours();   // the colour table into the palette and the display: 0 or 100
LoadStatus DecodeBmpBatch(uint16_t rows);   // 0, 1 or 2
// The header check alone, on the first count bytes of a file of fileLength bytes: 0 and
// the header's facts, or 100 with the reason noted. Changes no other load state.
LoadStatus CheckBmpHeader(const uint8_t* bytes, uint16_t count, uint32_t fileLength, BmpHeader* header);
LoadStatus DecodeBmpRow();     // unpacks, stores and shows the current row: 0, or 2
// Puts the RLE stream at its first byte and the row being built at unset pixels.
void StartBmpRle();
// Up to rows rows of the RLE stream: 0, 1 when the last row is stored, or 2.
LoadStatus DecodeBmpRleRows(uint16_t rows);
// Sets up the component shifts and widths from the header's masks.
void PrepareBmpBitFields();
// Count pixels of true-colour file bytes into red, green, blue at target.
void ConvertBmpTrueColour(const uint8_t* source, uint8_t* target, int16_t count);
void ResetBmpState();
// Back to the first row for the second pass of a true-colour load; the header stays read.
void RewindBmpDecoder();
