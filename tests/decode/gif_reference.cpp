// The code-by-code LZW decoder the loops of the program are compared with: one code a
// call, each string unwound from the table into the row or through a stack.
#include "tests/decode/gif_reference.h"

#include <cassert>
#include <cstring>

#include "decode/gif.h"
#include "decode/gif_lzw_parts.h"
#include "image/image.h"

namespace {

uint8_t lzwStack[LzwStackSize + 8];

inline void StoreEntry(unsigned entry, uint32_t word, uint64_t chunk) {
    LzwTable& t = lzwTable;
    t.entry[entry] = word;
    memcpy(t.chunk[entry], &chunk, 8);
}

// Entry `entry` := the string of `previous` followed by `pixel`.
inline void SetLzwEntry(unsigned entry, unsigned previous, uint8_t pixel) {
    uint64_t chunk;
    uint32_t word = ExtendEntry(lzwTable.entry[previous], ChunkOf(previous), previous, pixel, &chunk);
    StoreEntry(entry, word, chunk);
}


// One code, a clear code together with the code behind it. 1 go on, 0 failure.
inline int16_t DecodeOneCode(uint16_t minimumCodeSize, int16_t height) {
    GifState& g = gifState;
    int16_t code = ReadGifCode(g.codeWidth);
    while (code == static_cast<int16_t>(g.clearCode)) {
        ResetLzwTable(g.clearCode);
        g.codeWidth = static_cast<uint16_t>(minimumCodeSize + 1);
        g.previousCode = -1;
        code = ReadGifCode(g.codeWidth);
    }
    g.code = code;
    if (code == static_cast<int16_t>(g.endCode)) return EndGifImage(height, true);
    if (code < 0) return EndGifImage(height, false);   // the data ended without an end code
    if (code >= static_cast<int16_t>(g.nextCode)) {
        if (code > static_cast<int16_t>(g.nextCode) || g.previousCode < 0) return DamagedCode(height);
        AddLzwEntry(g.previousCode, g.previousCode);
    } else if (g.previousCode >= 0) {
        AddLzwEntry(code, g.previousCode);
    }
    g.previousCode = code;
    return EmitLzwString(code, height);
}

}  // namespace

void AddLzwEntry(int16_t code, int16_t previousCode) {
    GifState& g = gifState;
    if (g.nextCode >= LzwTableSize) return;   // full: the width stays until a clear code
    if (code < 0 || previousCode < 0 || code >= static_cast<int16_t>(LzwTableSize) ||
        previousCode >= static_cast<int16_t>(LzwTableSize))
        return;
    SetLzwEntry(g.nextCode, static_cast<unsigned>(previousCode), LzwFirstPixel(static_cast<uint16_t>(code)));
    ++g.nextCode;
    if (g.nextCode == g.codeLimit && g.codeWidth < 12) {
        ++g.codeWidth;
        g.codeLimit = static_cast<uint16_t>(g.codeLimit * 2);
    }
}

int16_t EmitLzwString(int16_t code, int16_t height) {
    GifState& g = gifState;
    if (ImageComplete(height)) return 1;   // pixels past the last row are dropped
    uint16_t length = LzwLength(static_cast<uint16_t>(code));
    assert(length >= 1 && length <= LzwStackSize);
    if (length <= g.rowSpace) {   // the string fits the current row: straight into it
        UnwindString(static_cast<unsigned>(code), gifRow + g.rowFill);
        g.rowFill = static_cast<uint16_t>(g.rowFill + length);
        g.rowSpace = static_cast<uint16_t>(g.rowSpace - length);
        if (g.rowSpace == 0) return CompleteGifRow(height);
        return 1;
    }
    uint8_t* top = lzwStack + LzwStackSize - length;
    UnwindString(static_cast<unsigned>(code), top);
    return PutGifPixels(top, length, height);
}

int16_t PutGifPixels(const uint8_t* pixels, uint16_t count, int16_t height) {
    GifState& g = gifState;
    uint8_t* row = gifRow;
    while (count >= g.rowSpace) {
        if (ImageComplete(height)) return 1;
        uint16_t space = g.rowSpace;
        memcpy(row + g.rowFill, pixels, space);
        pixels += space;
        count = static_cast<uint16_t>(count - space);
        g.rowFill = static_cast<uint16_t>(g.rowFill + space);
        if (CompleteGifRow(height) == 0) return 0;
    }
    if (count == 0 || ImageComplete(height)) return 1;
    memcpy(row + g.rowFill, pixels, count);
    g.rowFill = static_cast<uint16_t>(g.rowFill + count);
    g.rowSpace = static_cast<uint16_t>(g.rowSpace - count);
    return 1;
}

int16_t DecodeGifCode(uint16_t minimumCodeSize, int16_t height) {
    if (!gifState.codesStarted) {
        gifState.rows = StillGifRows();
        gifState.codesStarted = 1;
        if (minimumCodeSize > 11) return 0;   // its clear code would lie outside the table
        StartGifImage(minimumCodeSize);
    }
    return DecodeOneCode(minimumCodeSize, height);
}
