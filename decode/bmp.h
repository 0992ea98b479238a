#pragma once
// Windows (40-byte information header) and OS/2 (12-byte header) bitmaps of 1, 4 or
// 8 bits in one plane, uncompressed. Rows are delivered top first, each fetched from
// its own place in the file through the read window.
#include <cstdint>

// Header offsets and sizes of the file layout.
constexpr uint16_t BmpHeaderBytes = 54;        // file header and Windows information header
constexpr uint16_t BmpWindowsHeaderSize = 40;
constexpr uint16_t BmpOs2HeaderSize = 12;
constexpr uint16_t BmpOs2TableOffset = 26;     // OS/2 colour table: 3-byte entries from here

// What the header tells beyond ImageInfo. All zero after a reset.
struct BmpState {
    uint16_t os2 = 0;       // 1: 12-byte header, colour table of 3-byte entries
    uint16_t topDown = 0;   // 1: negative height, the first row in the file is the top row
    uint16_t entries = 0;   // colour-table entries read into the palette, at most 256
};
extern BmpState bmpState;

int16_t DecodeBmpBatch();   // a LoadStatus: 0, 1, 2, 100, 101, 102 or 104
int16_t ReadBmpHeader();    // the first call's work: 0 or a LoadStatus failure
// The first file byte of the current row: in the read buffer, or (for a row that lies
// past the end of a cut-short file) in a row of zeros.
const uint8_t* LocateBmpRow();
int16_t DecodeBmpRow();     // unpacks, stores and shows the current row: 0, or 2
void ResetBmpState();
// Back to the first row for the second pass of a true-colour load; the header stays read.
void RewindBmpDecoder();
