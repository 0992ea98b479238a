// GIF image data: variable-length LZW codes, least significant bit first, read across
// the data sub-blocks; strings unwound into rows, rows stored in plain or interlaced order.
#include <cassert>
#include <cstring>

#include "decode/gif.h"
#include "load/colour.h"
#include "load/load.h"
#include "load/progress.h"
#include "load/row_store.h"

LzwTable lzwTable;
uint8_t lzwStack[LzwStackSize];

const uint16_t InterlaceStart[4] = {0, 4, 2, 1};
const uint16_t InterlaceStep[4] = {8, 8, 4, 2};

// ---- Reading the data sub-blocks -------------------------------------------------

int16_t ReadGifDataByte() {
    GifState& g = gifState;
    if (g.dataEnded) return -1;
    if (g.subBlockLeft == 0) {
        int16_t length = ReadImageByte();
        if (length <= 0) {   // the terminator, or the end of the file
            g.dataEnded = 1;
            return -1;
        }
        g.subBlockLeft = static_cast<uint16_t>(length);
    }
    int16_t value = ReadImageByte();
    if (value < 0) {
        g.dataEnded = 1;
        return -1;
    }
    --g.subBlockLeft;
    return value;
}

void SkipGifSubBlocks() {
    GifState& g = gifState;
    while (g.dataEnded == 0) {
        while (g.subBlockLeft > 0) {
            if (rowStore.position < rowStore.bytesHeld) {   // drop what the window holds at once
                uint16_t held = static_cast<uint16_t>(rowStore.bytesHeld - rowStore.position);
                uint16_t take = held < g.subBlockLeft ? held : g.subBlockLeft;
                rowStore.position = static_cast<uint16_t>(rowStore.position + take);
                rowStore.cursor += take;
                g.subBlockLeft = static_cast<uint16_t>(g.subBlockLeft - take);
            } else if (ReadImageByte() < 0) {
                g.dataEnded = 1;
                return;
            } else {
                --g.subBlockLeft;
            }
        }
        int16_t length = ReadImageByte();
        if (length <= 0) {
            g.dataEnded = 1;
            return;
        }
        g.subBlockLeft = static_cast<uint16_t>(length);
    }
}

namespace {

// Tops the bit buffer up to at least `need` bits, a data byte at a time. False when the
// data ends first; from then on every read gives -1.
inline bool NeedBits(uint16_t need) {
    GifState& g = gifState;
    if (g.bitsExhausted) return false;
    while (g.bitCount < need) {
        int16_t value = ReadGifDataByte();
        if (value < 0) {
            g.bitsExhausted = 1;
            return false;
        }
        g.bitBuffer |= static_cast<uint64_t>(value) << g.bitCount;
        g.bitCount = static_cast<uint16_t>(g.bitCount + 8);
    }
    return true;
}

inline int16_t TakeBits(uint16_t n) {
    GifState& g = gifState;
    int16_t value = static_cast<int16_t>(g.bitBuffer & ((1u << n) - 1));
    g.bitBuffer >>= n;
    g.bitCount = static_cast<uint16_t>(g.bitCount - n);
    return value;
}

// The batch loop's code reader: loads as many whole data bytes as the buffer takes,
// straight from the read window while the sub-block lasts. Reading ahead inside the
// image data changes nothing that can be seen: the data is read to its end anyway.
inline int16_t ReadGifCodeFast(uint16_t width) {
    GifState& g = gifState;
    if (g.bitCount < width) {
        if (g.bitsExhausted) return -1;
        uint64_t bits = g.bitBuffer;
        unsigned count = g.bitCount;
        while (count <= 55) {   // room for at least one more byte
            uint16_t held = static_cast<uint16_t>(rowStore.bytesHeld - rowStore.position);
            if (g.subBlockLeft != 0 && rowStore.position < rowStore.bytesHeld) {
                unsigned take = (63 - count) / 8;
                if (take > g.subBlockLeft) take = g.subBlockLeft;
                if (take > held) take = held;
                const uint8_t* p = rowStore.cursor;
                for (unsigned k = 0; k < take; ++k) {
                    bits |= static_cast<uint64_t>(p[k]) << count;
                    count += 8;
                }
                rowStore.cursor += take;
                rowStore.position = static_cast<uint16_t>(rowStore.position + take);
                g.subBlockLeft = static_cast<uint16_t>(g.subBlockLeft - take);
            } else {
                int16_t value = ReadGifDataByte();   // a length byte or a window refill
                if (value < 0) break;
                bits |= static_cast<uint64_t>(value) << count;
                count += 8;
            }
        }
        g.bitBuffer = bits;
        g.bitCount = static_cast<uint16_t>(count);
        if (count < width) {
            g.bitsExhausted = 1;
            return -1;
        }
    }
    return TakeBits(width);
}

inline bool ImageComplete(int16_t height) { return static_cast<int32_t>(imageInfo.currentRow) >= height; }

// Reduce, show and store the row in the row buffer, then move to the next row position.
int16_t CompleteGifRow(int16_t height) {
    GifState& g = gifState;
    uint8_t* row = rowBuffer + RowImageHeader;
    ReduceRowColours(row, imageInfo.width);
    ShowProgressRow(rowBuffer, 0, static_cast<int16_t>(imageInfo.currentRow), static_cast<uint16_t>(imageInfo.width));
    int16_t stored = 1;
    if (static_cast<int32_t>(imageInfo.currentRow) < height) stored = g.interlaced ? StoreRowAt(row) : StoreRow(row);
    g.rowFill = 0;
    g.rowSpace = static_cast<uint16_t>(imageInfo.width);
    if (g.interlaced == 0) {
        ++imageInfo.currentRow;
    } else {
        imageInfo.currentRow = static_cast<uint16_t>(imageInfo.currentRow + InterlaceStep[g.pass]);
        while (static_cast<int32_t>(imageInfo.currentRow) >= height && g.pass < 3) {
            ++g.pass;
            imageInfo.currentRow = InterlaceStart[g.pass];
        }
    }
    return stored;
}

void StartGifImage(uint16_t minimumCodeSize) {
    GifState& g = gifState;
    g.clearCode = static_cast<uint16_t>(1u << minimumCodeSize);
    g.endCode = static_cast<uint16_t>(g.clearCode + 1);
    g.codeWidth = static_cast<uint16_t>(minimumCodeSize + 1);
    ResetLzwTable(g.clearCode);
    g.previousCode = -1;
    g.endFlag = 0;
    g.pass = 0;
    g.rowSpace = static_cast<uint16_t>(imageInfo.width);
    g.rowFill = 0;
    g.bitCount = 0;
    g.bitBuffer = 0;
}

// One code, a clear code together with the code behind it. 1 go on, 0 failure.
template <bool Fast>
inline int16_t DecodeOneCode(uint16_t minimumCodeSize, int16_t height) {
    GifState& g = gifState;
    int16_t code = Fast ? ReadGifCodeFast(g.codeWidth) : ReadGifCode(g.codeWidth);
    while (code == static_cast<int16_t>(g.clearCode)) {
        ResetLzwTable(g.clearCode);
        g.codeWidth = static_cast<uint16_t>(minimumCodeSize + 1);
        g.previousCode = -1;
        code = Fast ? ReadGifCodeFast(g.codeWidth) : ReadGifCode(g.codeWidth);
    }
    g.code = code;
    if (code == static_cast<int16_t>(g.endCode)) {
        SkipGifSubBlocks();
        g.endFlag = 1;
        return 1;
    }
    if (code < 0) {   // the data ended without an end code: the rows so far stand
        g.endFlag = 1;
        return 1;
    }
    if (code >= static_cast<int16_t>(g.nextCode)) {
        // Damaged data: a code beyond the next free entry, or the next free entry right
        // after a clear code, where there is no previous string to extend. We stop there
        // with a failure and keep the rows stored before, as giflib and Pillow refuse
        // such data; so every code in use is defined and every string is shorter than
        // the table, which keeps the unwinding inside the table and the stack.
        if (code > static_cast<int16_t>(g.nextCode) || g.previousCode < 0) return 0;
        AddLzwEntry(g.previousCode, g.previousCode);
    } else if (g.previousCode >= 0) {
        AddLzwEntry(code, g.previousCode);
    }
    g.previousCode = code;
    return EmitLzwString(code, height);
}

}  // namespace

int16_t ReadGifBits(uint16_t n) {
    if (!NeedBits(n)) return -1;
    return TakeBits(n);
}

int16_t ReadGifCode(uint16_t width) {
    if (width <= 8) return ReadGifBits(width);
    if (!NeedBits(width)) return -1;   // 8 low bits, then width - 8 high bits
    return TakeBits(width);
}

void ResetLzwTable(uint16_t clearCode) {
    GifState& g = gifState;
    LzwTable& t = lzwTable;
    if (clearCode > LzwTableSize / 2) clearCode = LzwTableSize / 2;
    g.nextCode = static_cast<uint16_t>(clearCode + 2);
    g.codeLimit = static_cast<uint16_t>(2 * clearCode);
    for (uint16_t c = 0; c < clearCode; ++c) {
        t.prefix[c] = LzwRoot;
        t.lastPixel[c] = static_cast<uint8_t>(c);
        t.firstPixel[c] = static_cast<uint8_t>(c);
        t.length[c] = 1;
    }
    for (uint16_t c = clearCode; c < LzwTableSize; ++c) t.prefix[c] = LzwUndefined;
}

void AddLzwEntry(int16_t code, int16_t previousCode) {
    GifState& g = gifState;
    LzwTable& t = lzwTable;
    if (g.nextCode >= LzwTableSize) return;   // full: the width stays until a clear code
    if (code < 0 || previousCode < 0 || code >= static_cast<int16_t>(LzwTableSize) ||
        previousCode >= static_cast<int16_t>(LzwTableSize))
        return;
    uint16_t entry = g.nextCode;
    t.prefix[entry] = previousCode;
    t.lastPixel[entry] = t.firstPixel[code];
    t.firstPixel[entry] = t.firstPixel[previousCode];
    t.length[entry] = static_cast<uint16_t>(t.length[previousCode] + 1);
    ++g.nextCode;
    if (g.nextCode == g.codeLimit && g.codeWidth < 12) {
        ++g.codeWidth;
        g.codeLimit = static_cast<uint16_t>(g.codeLimit * 2);
    }
}

int16_t EmitLzwString(int16_t code, int16_t height) {
    GifState& g = gifState;
    const LzwTable& t = lzwTable;
    if (ImageComplete(height)) return 1;   // pixels past the last row are dropped
    uint16_t length = t.length[code];
    assert(length >= 1 && length <= LzwStackSize);
    if (length <= g.rowSpace) {
        // The string fits the current row: unwind it straight into the row buffer.
        uint8_t* end = rowBuffer + RowImageHeader + g.rowFill + length;
        int16_t c = code;
        for (uint16_t i = length; i > 0; --i) {
            *--end = t.lastPixel[c];
            c = t.prefix[c];
        }
        g.rowFill = static_cast<uint16_t>(g.rowFill + length);
        g.rowSpace = static_cast<uint16_t>(g.rowSpace - length);
        if (g.rowSpace == 0) return CompleteGifRow(height);
        return 1;
    }
    uint8_t* top = lzwStack + LzwStackSize;
    int16_t c = code;
    for (uint16_t i = length; i > 0; --i) {
        *--top = t.lastPixel[c];
        c = t.prefix[c];
    }
    return PutGifPixels(top, length, height);
}

int16_t PutGifPixels(const uint8_t* pixels, uint16_t count, int16_t height) {
    GifState& g = gifState;
    uint8_t* row = rowBuffer + RowImageHeader;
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
    if (decoderFirstCall) {
        decoderFirstCall = 0;
        if (minimumCodeSize > 11) return 0;   // its clear code would lie outside the table
        StartGifImage(minimumCodeSize);
    }
    return DecodeOneCode<false>(minimumCodeSize, height);
}

int16_t DecodeGifCodes(uint16_t minimumCodeSize, int16_t height, uint16_t startRow, uint16_t stopRow) {
    if (decoderFirstCall) {
        decoderFirstCall = 0;
        if (minimumCodeSize > 11) return 0;
        StartGifImage(minimumCodeSize);
    }
    do {
        if (DecodeOneCode<true>(minimumCodeSize, height) == 0) return 0;
        if (gifState.endFlag) break;
        if (static_cast<int16_t>(imageInfo.currentRow) < static_cast<int16_t>(startRow)) break;
    } while (imageInfo.currentRow < stopRow);
    return 1;
}
