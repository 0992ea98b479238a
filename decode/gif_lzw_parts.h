#pragma once
// What the LZW decoder's loops share: the row being assembled, the rows' completion and
// the image's end (gif_lzw.cpp), the code reader (gif_codes.cpp), and the in-place loop
// (gif_in_place.cpp). Only the GIF decoder includes it.
#include <cstdint>
#include <cstring>

#include "decode/gif.h"
#include "image/image.h"
#include "image/image_file.h"

// The row being assembled. It is copied into the row buffer when complete. The batch
// loop unwinds a string that crosses the row's end here whole, so behind the row there
// is room for the longest string and the 7 bytes that a chunk writes past its end.
extern uint8_t gifRow[MaxImageWidth + LzwStackSize + 8];

inline bool ImageComplete(int16_t height) { return static_cast<int32_t>(gifState.rows->row) >= height; }

// Writes the string of the entry `word` to out[0, length), and up to 7 bytes of no
// meaning after it; `last` is the entry's own chunk, its string's last pixels.
inline void UnwindEntry(uint32_t word, uint64_t last, uint8_t* out) {
    const LzwTable& t = lzwTable;
    unsigned at = word & (LzwLengthMask & ~7u);
    memcpy(out + at, &last, 8);
    while (at != 0) {
        unsigned code = (word >> LzwChunkPrefixShift) & LzwLengthMask;
        at -= 8;
        memcpy(out + at, t.chunk[code], 8);
        word = t.entry[code];
    }
}

inline uint64_t ChunkOf(unsigned code) {
    uint64_t chunk;
    memcpy(&chunk, lzwTable.chunk[code], 8);
    return chunk;
}

inline void UnwindString(unsigned code, uint8_t* out) { UnwindEntry(lzwTable.entry[code], ChunkOf(code), out); }

// The entry for the string of `previous` (its word and chunk as given) followed by
// `pixel`. The new pixel goes to byte length % 8 of the chunk; at 0 it starts a chunk
// of its own after the previous string. The bytes of a chunk past its pixels are 0, so
// the previous ones need no mask.
inline uint32_t ExtendEntry(uint32_t previousWord, uint64_t previousChunk, unsigned previous, unsigned pixel,
                            uint64_t* chunk) {
    unsigned length = (previousWord & LzwLengthMask) + 1;
    unsigned at = length & 7;
    *chunk = (at != 0 ? previousChunk : 0) | (uint64_t{pixel} << (8 * at));
    unsigned before = at != 0 ? (previousWord >> LzwChunkPrefixShift) & LzwLengthMask : previous;
    return length | before << LzwChunkPrefixShift | (previousWord & (0xFFu << LzwFirstPixelShift));
}

// Reduce, show and store the row, then move to the next row position: 1, or 0 when the
// store failed.
int16_t CompleteGifRow(int16_t height, const uint8_t* pixels = gifRow);
// The image's first code: the decoder's state for the minimum code size.
void StartGifImage(uint16_t minimumCodeSize);
// The end code, or the data ended: the image ends here (skipRest: the rest of the data
// sub-blocks is passed over). 1, or 0 when the store failed to take the row cut short.
int16_t EndGifImage(int16_t height, bool skipRest);
// Damaged data ends the image as when it is cut short.
int16_t DamagedCode(int16_t height);
// The code reader's slow path: a code of width bits, reading data bytes (length bytes,
// window refills) as they come; -1 once the data has ended.
int16_t ReadGifCodeFast(uint16_t width);
// The in-place loop: where the image's rows are decoded, chosen at its first code (in
// place in the store, in a frame buffer, or nullptr: the batch loop), and its batches.
uint8_t* StartInPlaceRows(uint16_t minimumCodeSize, int16_t height);
int16_t DecodeInPlaceCodes(uint16_t minimumCodeSize, int16_t height, uint16_t startRow, uint16_t stopRow);

// After rows completed: true when the batch goes on, the current row within
// [startRow, stopRow).
inline bool BatchGoesOn(uint16_t startRow, uint16_t stopRow) {
    uint16_t current = gifState.rows->row;
    return static_cast<int16_t>(current) >= static_cast<int16_t>(startRow) && current < stopRow;
}

// The batch loops' code reader: the bit buffer and the read window's place, in locals
// while a loop runs. The bytes from `in` to `inEnd` are in the window and the
// sub-block, less 7, so that a load of 8 bytes from below inEnd takes at most 7 of them.
struct CodeReader {
    uint64_t bits;
    unsigned count;
    uint8_t* in;
    uint8_t* inEnd;

    __attribute__((always_inline)) void Rebase() {
        in = imageFile.cursor;
        unsigned held = imageFile.held > imageFile.position ? imageFile.held - imageFile.position : 0u;
        unsigned safe = held < gifState.subBlockLeft + 1u ? held : gifState.subBlockLeft + 1u;
        inEnd = in + (safe >= 7 ? safe - 7 : 0);
    }
    __attribute__((always_inline)) void Load() {
        bits = gifState.bitBuffer;
        count = gifState.bitCount;
        Rebase();
    }
    __attribute__((always_inline)) void Save() {
        unsigned used = static_cast<unsigned>(in - imageFile.cursor);
        imageFile.cursor = in;
        imageFile.position = static_cast<uint16_t>(imageFile.position + used);
        gifState.subBlockLeft = static_cast<uint16_t>(gifState.subBlockLeft - used);
        gifState.bitBuffer = bits;
        gifState.bitCount = static_cast<uint16_t>(count);
    }
    // At least `width` bits in the buffer: true; false when the data ends first, with
    // the reader saved.
    __attribute__((always_inline)) bool Fill(unsigned width) {
        if (count >= width) [[likely]]
            return true;
        if (in < inEnd) [[likely]] {
            unsigned room = (63 - count) >> 3;   // whole bytes the buffer takes
            uint64_t word;
            memcpy(&word, in, 8);
            bits |= (word & ((uint64_t{1} << (room * 8)) - 1)) << count;
            count += room * 8;
            in += room;
            return true;
        }
        Save();   // a length byte or a window refill on the way
        int16_t code = ReadGifCodeFast(static_cast<uint16_t>(width));
        if (code < 0) return false;
        bits = (gifState.bitBuffer << width) | static_cast<unsigned>(code);   // the code given back
        count = gifState.bitCount + width;
        Rebase();
        return true;
    }
    __attribute__((always_inline)) unsigned Take(unsigned width, unsigned mask) {
        unsigned code = static_cast<unsigned>(bits) & mask;
        bits >>= width;
        count -= width;
        return code;
    }
};

