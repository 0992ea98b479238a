#pragma once
// The GIF decoder: the block stream (gif_stream.cpp), the blocks walked without
// decoding (gif_blocks.cpp), and the LZW image data with the interlace passes
// (gif_lzw.cpp). A file of one image is decoded
// as it is, placed at the top left; one of more images plays (gif_animation.h).
#include <cstdint>

#include "image/image.h"
#include "image/image_file.h"
#include "image/row_store.h"

constexpr uint16_t LzwTableSize = 4096;   // codes of up to 12 bits
constexpr uint16_t LzwStackSize = 4096;
constexpr int16_t GifMaxWidth = MaxImageWidth;

// A colour table as the file holds it: red, green, blue bytes, `held` of them before
// the file ended.
struct GifColourTable {
    uint8_t bytes[3 * 256];
    uint16_t held = 0;
};

// The rows the LZW loops decode, passed to them: a still image's (imageInfo's size, its
// current row kept equal to imageInfo.currentRow, which the row sink reads), or an
// animation frame's own, so that the image's record keeps the screen's size meanwhile.
struct GifRows {
    uint16_t width = 0;
    int16_t height = 0;
    uint16_t row = 0;      // the row being assembled
};

struct GifState {
    uint16_t endFlag = 0;           // trailer, end code, end of data or file, or a failure met
    uint16_t interlaced = 0;        // 0 or 0x40: rows arrive in four passes
    uint16_t colourResolution = 0;  // from the screen descriptor; not used
    uint16_t minimumCodeSize = 0;   // 0..255 as read; above 11 fails the first code
    uint16_t descriptorAccepted = 0;
    uint16_t screenPacked = 0;      // the screen descriptor's packed byte
    uint16_t localBits = 0;         // the image's own table's depth, 0 without one
    GifColourTable globalTable;
    GifColourTable localTable;
    uint16_t codesStarted = 0;      // the image's first code has set up the decoder
    uint16_t inPlace = 0;           // the image's strings are copied where the rows lie
    // Code reader. Bits are taken least significant first; the buffer is wider than a
    // code so that the batch loop can load several data bytes at once.
    uint16_t subBlockLeft = 0;      // data bytes left in the sub-block; 0: a length byte is next
    uint64_t bitBuffer = 0;         // unread bits, the next one in bit 0
    uint16_t bitCount = 0;          // 0..63
    uint16_t dataEnded = 0;         // the data terminator or the end of the file has been read
    uint16_t bitsExhausted = 0;     // a read came up short: every later read gives -1
    // LZW decoder.
    uint16_t codeWidth = 0;         // minimum code size + 1 .. 12
    int16_t code = 0;
    uint16_t clearCode = 0;
    uint16_t endCode = 0;
    int16_t previousCode = 0;       // -1 right after a clear code
    uint16_t nextCode = 0;          // next free table entry, at most 4096
    uint16_t codeLimit = 0;         // 2^codeWidth
    uint16_t tableRoots = 0;        // the clear code whose roots the table holds, 0: none yet
    // The roots' pixels: table index i is decoded as rootMap[i], or as i when none. Set
    // before the image's first clear; the strings then hold the mapped pixels.
    const uint8_t* rootMap = nullptr;
    uint16_t pass = 0;              // interlace pass 0..3
    uint16_t rowFill = 0;           // pixels in the row buffer for the current row
    uint16_t rowSpace = 0;          // pixels still missing from it
    uint16_t damaged = 0;           // the data ended at a damaged code
    GifRows imageRows;              // a still image's rows
    GifRows* rows = nullptr;        // the rows being decoded: imageRows, or a frame's
};
extern GifState gifState;

// Each entry in one 32-bit word: its string's length - 1 in bits 0-11, the code of the
// string before its last chunk in bits 12-23, its first pixel in bits 24-31. The string
// is kept in steps of 8 pixels, so that unwinding moves 8 pixels at a time: the chunk
// holds the string's last (length - 1) % 8 + 1 pixels, and 0 in its other bytes.
constexpr uint32_t LzwLengthMask = 0xFFF;
constexpr unsigned LzwChunkPrefixShift = 12;
constexpr unsigned LzwFirstPixelShift = 24;

struct LzwTable {
    uint32_t entry[LzwTableSize];      // valid below the next free code
    uint8_t chunk[LzwTableSize][8];
};
extern LzwTable lzwTable;

inline uint16_t LzwLength(uint16_t code) {
    return static_cast<uint16_t>((lzwTable.entry[code] & LzwLengthMask) + 1);
}
inline uint8_t LzwFirstPixel(uint16_t code) {
    return static_cast<uint8_t>(lzwTable.entry[code] >> LzwFirstPixelShift);
}
inline uint8_t LzwLastPixel(uint16_t code) { return lzwTable.chunk[code][(LzwLength(code) - 1) & 7]; }

extern const uint16_t InterlaceStart[4];
extern const uint16_t InterlaceStep[4];

// Stream (gif_stream.cpp): the decoder's operations for the load driver.
bool StartsGif(const uint8_t* bytes, uint16_t count);
LoadStatus CheckGifFile(const char* path, const uint8_t* bytes, uint16_t count, uint32_t length);
// An animation's logical screen of no width or no height takes the size that holds its
// first frame (right and bottom edges given), as browsers grow the screen for a frame.
void HoldFirstGifFrame(int16_t* width, int16_t* height, uint16_t right, uint16_t bottom);
// 1 when the image or screen size suits the store; else 0 with the reason noted (what:
// "image" or "animation").
int16_t GifSizeSuits(const char* what, int16_t width, int16_t height);
LoadStatus ReadGifHeader();                     // LoadContinue or LoadBadFile
LoadStatus ShowGifColours();                    // LoadContinue, or LoadNoMemory for an animation
void RewindGifDecoder();
LoadStatus DecodeGifBatch(uint16_t rows);       // 0, 1 or 2
void ResetGifDecoder();                         // the stream's, the LZW's and the animation's state
// A table of 2^bits colours into the palette and the display; always 1.
int16_t LoadGifColourTable(int16_t bits, const GifColourTable& table);
void ReadGifColourTable(int16_t bits, GifColourTable* table);
void ResetGifState();

// LZW (gif_lzw.cpp, gif_in_place.cpp, gif_codes.cpp): decodes code after code into
// `rows` while the end flag is clear and their current row stays within [startRow,
// stopRow). 1 go on (also at the image's end), 0 failure.
int16_t DecodeGifCodes(GifRows* rows, uint16_t minimumCodeSize, uint16_t startRow, uint16_t stopRow);
// The still image's rows, taken from imageInfo (its size and current row).
GifRows* StillGifRows();
// The frame buffer a frame of an animation is decoded into, freed (ReleaseGifAnimation).
void ReleaseGifFrameBuffer();
void ResetLzwTable(uint16_t clearCode);
int16_t ReadGifCode(uint16_t width);   // 1..12 bits, or -1 once the data has ended
int16_t ReadGifBits(uint16_t n);       // 1..8 bits, or -1
int16_t ReadGifDataByte();             // or -1
void SkipGifSubBlocks();

// One block of the stream as the header, the count of images and the frames all walk
// it (gif_blocks.cpp): an extension, whose sub-blocks follow in the reader; an image
// descriptor, whose colour table and data follow; or the end of the stream (the
// trailer, a byte that starts no block, the end of the file).
enum : uint16_t { GifBlockEnd = 0, GifBlockExtension = 1, GifBlockImage = 2 };
struct GifBlock {
    uint16_t kind = GifBlockEnd;
    int16_t label = 0;          // an extension's label, -1 at the end of the file
    int16_t left = 0, top = 0, width = 0, height = 0;   // an image's, 0xFFFF where the file ended
    int16_t packed = 0;         // an image's packed byte, -1 at the end of the file
};
void ReadGifBlock(GifBlock* block);
// Skips `left` bytes of a data sub-block, then the sub-blocks behind them up to their
// terminator: 1, or 0 when the file ended first.
int16_t SkipSubBlocksFrom(uint16_t left);
