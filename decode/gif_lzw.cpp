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
uint8_t lzwStack[LzwStackSize + 8];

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

// The row being assembled. It is copied into the row buffer when complete; the 8 spare
// bytes take what a chunk writes past the end of a string.
uint8_t gifRow[RowBufferPixels + 8];

// Writes the string of `code` to out[0, length), and up to 7 bytes of no meaning after it.
inline void UnwindString(unsigned code, uint8_t* out) {
    const LzwTable& t = lzwTable;
    unsigned at = (t.length[code] - 1u) & ~7u;
    for (;;) {
        memcpy(out + at, t.chunk[code], 8);
        if (at == 0) break;
        at -= 8;
        code = t.chunkPrefix[code];
    }
}

// Entry `entry` := the string of `previous` followed by `pixel`.
inline void SetLzwEntry(unsigned entry, unsigned previous, uint8_t pixel) {
    LzwTable& t = lzwTable;
    unsigned length = t.length[previous];
    t.prefix[entry] = static_cast<int16_t>(previous);
    t.lastPixel[entry] = pixel;
    t.firstPixel[entry] = t.firstPixel[previous];
    t.length[entry] = static_cast<uint16_t>(length + 1);
    if (length & 7) {
        memcpy(t.chunk[entry], t.chunk[previous], 8);
        t.chunk[entry][length & 7] = pixel;
        t.chunkPrefix[entry] = t.chunkPrefix[previous];
    } else {
        t.chunk[entry][0] = pixel;
        t.chunkPrefix[entry] = static_cast<uint16_t>(previous);
    }
}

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
    memcpy(row, gifRow, static_cast<uint16_t>(imageInfo.width));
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

// Damaged data: a code beyond the next free entry, or the next free entry right after a
// clear code, where there is no previous string to extend. As Pillow does (and giflib
// for most such codes), we stop there with a failure (LoadFailed) and keep the rows
// stored before; but once the last row is complete the image simply ends, as those
// decoders read no further than its pixels.
// Refusing such codes keeps every code in use defined and every string shorter than
// the table, so the unwinding stays inside the table, the stack and the row.
int16_t DamagedCode(int16_t height) {
    if (!ImageComplete(height)) return 0;
    SkipGifSubBlocks();
    gifState.endFlag = 1;
    return 1;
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
        if (code > static_cast<int16_t>(g.nextCode) || g.previousCode < 0) return DamagedCode(height);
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
        t.chunk[c][0] = static_cast<uint8_t>(c);
        t.chunkPrefix[c] = 0;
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
    SetLzwEntry(g.nextCode, static_cast<unsigned>(previousCode), t.firstPixel[code]);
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
    if (decoderFirstCall) {
        decoderFirstCall = 0;
        if (minimumCodeSize > 11) return 0;   // its clear code would lie outside the table
        StartGifImage(minimumCodeSize);
    }
    return DecodeOneCode<false>(minimumCodeSize, height);
}

// The batch loop: the same steps as DecodeGifCode, code after code, with the reader's
// and the table's state in locals. It is written back before every call that uses it
// (row completion, sub-block and window refills) and reloaded after.
int16_t DecodeGifCodes(uint16_t minimumCodeSize, int16_t height, uint16_t startRow, uint16_t stopRow) {
    GifState& g = gifState;
    LzwTable& t = lzwTable;
    if (decoderFirstCall) {
        decoderFirstCall = 0;
        if (minimumCodeSize > 11) return 0;
        StartGifImage(minimumCodeSize);
    }
    const unsigned clear = g.clearCode, end = g.endCode;
    uint64_t bits;
    unsigned count, width, next, limit, fill, space;
    int prev;
    bool complete;
    auto save = [&] {
        g.bitBuffer = bits;
        g.bitCount = static_cast<uint16_t>(count);
        g.codeWidth = static_cast<uint16_t>(width);
        g.nextCode = static_cast<uint16_t>(next);
        g.codeLimit = static_cast<uint16_t>(limit);
        g.previousCode = static_cast<int16_t>(prev);
        g.rowFill = static_cast<uint16_t>(fill);
        g.rowSpace = static_cast<uint16_t>(space);
    };
    auto load = [&] {
        bits = g.bitBuffer;
        count = g.bitCount;
        width = g.codeWidth;
        next = g.nextCode;
        limit = g.codeLimit;
        prev = g.previousCode;
        fill = g.rowFill;
        space = g.rowSpace;
        complete = ImageComplete(height);
    };
    // After rows completed: 1 when the batch goes on.
    auto batchGoesOn = [&] {
        uint16_t current = imageInfo.currentRow;
        return static_cast<int16_t>(current) >= static_cast<int16_t>(startRow) && current < stopRow;
    };
    load();
    for (;;) {
        if (count < width) {
            uint16_t position = rowStore.position;
            uint16_t held = rowStore.bytesHeld;
            unsigned room = (63 - count) >> 3;   // whole bytes the buffer takes
            if (g.subBlockLeft >= room && held >= position && held - position >= 8) {
                uint64_t word;
                memcpy(&word, rowStore.cursor, 8);
                bits |= (word & ((uint64_t{1} << (room * 8)) - 1)) << count;
                count += room * 8;
                rowStore.cursor += room;
                rowStore.position = static_cast<uint16_t>(position + room);
                g.subBlockLeft = static_cast<uint16_t>(g.subBlockLeft - room);
            } else {
                save();
                int16_t code = ReadGifCodeFast(static_cast<uint16_t>(width));
                if (code < 0) {   // the data ended without an end code
                    g.code = -1;
                    g.endFlag = 1;
                    return 1;
                }
                bits = g.bitBuffer;   // give the code back: it is taken below
                count = g.bitCount + width;
                bits = (bits << width) | static_cast<unsigned>(code);
            }
        }
        unsigned code = static_cast<unsigned>(bits) & ((1u << width) - 1);
        bits >>= width;
        count -= width;
        if (code == clear) {
            save();
            ResetLzwTable(static_cast<uint16_t>(clear));
            g.codeWidth = static_cast<uint16_t>(minimumCodeSize + 1);
            g.previousCode = -1;
            load();
            continue;
        }
        if (code == end) {
            save();
            g.code = static_cast<int16_t>(code);
            SkipGifSubBlocks();
            g.endFlag = 1;
            return 1;
        }
        if (prev >= 0) {
            uint8_t lastPixel;
            if (code < next) {
                lastPixel = t.firstPixel[code];
            } else if (code == next) {
                lastPixel = t.firstPixel[prev];
            } else {
                save();
                return DamagedCode(height);
            }
            if (next < LzwTableSize) {
                SetLzwEntry(next, static_cast<unsigned>(prev), lastPixel);
                ++next;
                if (next == limit && width < 12) {
                    ++width;
                    limit *= 2;
                }
            }
        } else if (code >= next) {
            save();
            return DamagedCode(height);
        }
        prev = static_cast<int>(code);
        if (complete) continue;   // pixels past the last row are dropped
        unsigned length = t.length[code];
        if (length <= space) {
            UnwindString(code, gifRow + fill);
            fill += length;
            space -= length;
            if (space != 0) continue;
            save();
            if (CompleteGifRow(height) == 0) return 0;
        } else {
            save();
            uint8_t* top = lzwStack + LzwStackSize - length;
            UnwindString(code, top);
            if (PutGifPixels(top, static_cast<uint16_t>(length), height) == 0) return 0;
        }
        load();
        if (!batchGoesOn()) {
            save();
            return 1;
        }
    }
}
