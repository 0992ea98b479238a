// GIF image data: variable-length LZW codes, least significant bit first, read across
// the data sub-blocks; strings copied from where they already lie in the rows decoded
// (or unwound from the table), rows stored in plain or interlaced order.
#include <cassert>
#include <cstring>

#include "decode/gif.h"
#include "decode/gif_animation.h"
#include "load/colour.h"
#include "load/row_sink.h"
#include "load/image.h"
#include "load/image_file.h"
#include "load/row_store.h"
#include "load/video_mode.h"
#include "platform/dos.h"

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
    if (g.dataEnded == 0) SkipSubBlocksFrom(g.subBlockLeft);
    g.subBlockLeft = 0;
    g.dataEnded = 1;
}

namespace {

// The row being assembled. It is copied into the row buffer when complete. The batch
// loop unwinds a string that crosses the row's end here whole, so behind the row there
// is room for the longest string and the 7 bytes that a chunk writes past its end.
uint8_t gifRow[MaxImageWidth + LzwStackSize + 8];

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

inline void StoreEntry(unsigned entry, unsigned previous, uint32_t word, uint64_t chunk) {
    LzwTable& t = lzwTable;
    t.prefix[entry] = static_cast<int16_t>(previous);
    t.entry[entry] = word;
    memcpy(t.chunk[entry], &chunk, 8);
}

// Entry `entry` := the string of `previous` followed by `pixel`.
inline void SetLzwEntry(unsigned entry, unsigned previous, uint8_t pixel) {
    uint64_t chunk;
    uint32_t word = ExtendEntry(lzwTable.entry[previous], ChunkOf(previous), previous, pixel, &chunk);
    StoreEntry(entry, previous, word, chunk);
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
            uint16_t held = static_cast<uint16_t>(imageFile.held - imageFile.position);
            if (g.subBlockLeft != 0 && imageFile.position < imageFile.held) {
                unsigned take = (63 - count) / 8;
                if (take > g.subBlockLeft) take = g.subBlockLeft;
                if (take > held) take = held;
                const uint8_t* p = imageFile.cursor;
                for (unsigned k = 0; k < take; ++k) {
                    bits |= static_cast<uint64_t>(p[k]) << count;
                    count += 8;
                }
                imageFile.cursor += take;
                imageFile.position = static_cast<uint16_t>(imageFile.position + take);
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
int16_t CompleteGifRow(int16_t height, const uint8_t* pixels = gifRow) {
    GifState& g = gifState;
    int16_t stored = 1;
    if (gifAnimation.frameCount > 1) {
        if (static_cast<int32_t>(imageInfo.currentRow) < height)
            stored = CompositeGifRow(pixels, static_cast<uint16_t>(imageInfo.width), imageInfo.currentRow);
    } else {
        stored = DeliverRow(const_cast<uint8_t*>(pixels), static_cast<uint16_t>(imageInfo.width),
                            g.interlaced ? RowAtItsPlace : RowInOrder);
    }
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

// The image data ends before the last row is complete: at the end code, at the end of
// the data, or at a damaged code. The rows completed so far stand, and a row cut short
// keeps the pixels it got; the rest of it is colour 0, as the rows never stored read.
// It is shown and stored like any row, but the current row stays on it. 1, or 0 when the
// store failed to take it.
int16_t StorePartialGifRow(int16_t height) {
    GifState& g = gifState;
    if (g.rowFill == 0 || ImageComplete(height)) return 1;
    // A frame of an animation keeps what lies under the part it did not get.
    if (gifAnimation.frameCount > 1) return CompositeGifRow(gifRow, g.rowFill, imageInfo.currentRow);
    return DeliverRow(gifRow, g.rowFill, g.interlaced ? RowAtItsPlace : RowInOrder);
}

// The end code, or the data ended: the image ends here.
int16_t EndGifImage(int16_t height, bool skipRest) {
    if (skipRest) SkipGifSubBlocks();
    gifState.endFlag = 1;
    return StorePartialGifRow(height);
}

// Damaged data: a code beyond the next free entry, or the next free entry right after a
// clear code, where there is no previous string to extend. The image data ends there,
// as when it is cut short: what was decoded before can be viewed. Refusing such codes
// keeps every code in use defined and every string shorter than the table, so the
// unwinding stays inside the table, the stack and the row.
int16_t DamagedCode(int16_t height) {
    gifState.damaged = 1;
    return EndGifImage(height, true);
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
    // Within an image the roots stay as they were set and entries are added in order from
    // the clear code up: a clear code only has to undo the entries below the next free one.
    uint16_t undefinedFrom = LzwTableSize;
    if (g.tableRoots == clearCode && g.nextCode <= LzwTableSize) undefinedFrom = g.nextCode;
    else {
        for (uint16_t c = 0; c < clearCode; ++c) {
            uint8_t pixel = g.rootMap != nullptr ? g.rootMap[c & 0xFF] : static_cast<uint8_t>(c);
            t.prefix[c] = LzwRoot;
            t.entry[c] = static_cast<uint32_t>(pixel) << LzwFirstPixelShift;
            uint64_t chunk = pixel;
            memcpy(t.chunk[c], &chunk, 8);
        }
        g.tableRoots = clearCode;
    }
    int16_t* undefined = t.prefix + clearCode;
    unsigned left = undefinedFrom > clearCode ? undefinedFrom - clearCode : 0;
    for (; left >= 4; left -= 4, undefined += 4) {   // four entries a store
        const uint64_t four = 0x0001000100010001ull * static_cast<uint16_t>(LzwUndefined);
        memcpy(undefined, &four, 8);
    }
    while (left-- > 0) *undefined++ = LzwUndefined;
    g.nextCode = static_cast<uint16_t>(clearCode + 2);
    g.codeLimit = static_cast<uint16_t>(2 * clearCode);
}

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
        gifState.codesStarted = 1;
        if (minimumCodeSize > 11) return 0;   // its clear code would lie outside the table
        StartGifImage(minimumCodeSize);
    }
    return DecodeOneCode<false>(minimumCodeSize, height);
}

// The batch loop: the same steps as DecodeGifCode, code after code, with the reader's
// and the table's state in locals. It is written back before every call that uses it
// (row completion, sub-block and window refills) and reloaded after.
// MinimumCodeSize is the image's, or 0 for any: the common sizes get a loop of their own,
// with the clear code a constant.
namespace {

// After rows completed: true when the batch goes on, the current row within
// [startRow, stopRow).
inline bool BatchGoesOn(uint16_t startRow, uint16_t stopRow) {
    uint16_t current = imageInfo.currentRow;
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

template <unsigned MinimumCodeSize>
int16_t DecodeCodesOf(uint16_t minimumCodeSize, int16_t height, uint16_t startRow, uint16_t stopRow) {
    GifState& g = gifState;
    LzwTable& t = lzwTable;
    const unsigned clear = MinimumCodeSize ? 1u << MinimumCodeSize : g.clearCode;
    const unsigned rowWidth = static_cast<uint16_t>(imageInfo.width);
    CodeReader reader;
    // Few locals, so that all stay in registers: the code limit is always 2^width, and
    // the row space is what the fill leaves of the row.
    unsigned width, mask, next, fill;
    unsigned addEnd;   // entries are added below it: 0 right after a clear code, else the table size
    int prev;
    uint32_t prevWord;   // the previous code's entry and chunk, while prev >= 0
    uint64_t prevChunk;
    bool complete;
    // The row is assembled in gifRow; a string that runs past the row's end goes on
    // into the room behind it.
    uint8_t* const out = gifRow;
    // Puts the row's `fill` pixels, held at `held`, at the row's start.
    auto place = [&](const uint8_t* held) __attribute__((always_inline)) {
        if (held != out && fill != 0) memmove(out, held, fill);
    };
    auto saveTable = [&]() __attribute__((always_inline)) {
        g.codeWidth = static_cast<uint16_t>(width);
        g.nextCode = static_cast<uint16_t>(next);
        g.codeLimit = static_cast<uint16_t>(1u << width);
        g.previousCode = static_cast<int16_t>(prev);
        g.rowFill = static_cast<uint16_t>(fill);
        g.rowSpace = static_cast<uint16_t>(rowWidth - fill);
    };
    auto save = [&]() __attribute__((always_inline)) {
        reader.Save();
        saveTable();
    };
    auto load = [&]() __attribute__((always_inline)) {
        reader.Load();
        width = g.codeWidth;
        mask = (1u << width) - 1;
        next = g.nextCode;
        prev = g.previousCode;
        addEnd = prev >= 0 ? LzwTableSize : 0;
        prevWord = prev >= 0 ? t.entry[prev] : 0;
        prevChunk = prev >= 0 ? ChunkOf(static_cast<unsigned>(prev)) : 0;
        fill = g.rowFill;
        complete = ImageComplete(height);
    };
    load();
    for (;;) {
        if (!reader.Fill(width)) [[unlikely]] {   // the data ended without an end code
            saveTable();
            g.code = -1;
            return EndGifImage(height, false);
        }
        unsigned code = reader.Take(width, mask);
        if (code - clear <= 1 && code == clear) {
            // The table back to its roots, which the image's first clear set: the batch
            // loop keeps no prefixes (it never reads them), so there is nothing to undo.
            next = clear + 2;
            width = minimumCodeSize + 1;
            mask = (1u << width) - 1;
            prev = -1;
            addEnd = 0;
            continue;
        }
        if (code - clear <= 1) {   // the end code
            save();
            g.code = static_cast<int16_t>(code);
            return EndGifImage(height, true);
        }
        uint32_t word;
        uint64_t chunk;
        if (code < next) {
            word = t.entry[code];
            chunk = ChunkOf(code);
            if (next < addEnd) {
                uint64_t added;
                uint32_t addedWord = ExtendEntry(prevWord, prevChunk, static_cast<unsigned>(prev),
                                                 word >> LzwFirstPixelShift, &added);
                t.entry[next] = addedWord;
                memcpy(t.chunk[next], &added, 8);
                if (++next == mask + 1 && width < 12) mask = (1u << ++width) - 1;
            }
        } else if (code == next && next < addEnd) {   // the previous string and its own first pixel
            word = ExtendEntry(prevWord, prevChunk, static_cast<unsigned>(prev), prevWord >> LzwFirstPixelShift, &chunk);
            t.entry[next] = word;
            memcpy(t.chunk[next], &chunk, 8);
            if (++next == mask + 1 && width < 12) mask = (1u << ++width) - 1;
        } else {
            save();
            g.code = static_cast<int16_t>(code);
            return DamagedCode(height);
        }
        prev = static_cast<int>(code);
        addEnd = LzwTableSize;
        prevWord = word;
        prevChunk = chunk;
        if (complete) continue;   // pixels past the last row are dropped
        UnwindEntry(word, chunk, out + fill);
        fill += (word & LzwLengthMask) + 1;
        if (fill < rowWidth) continue;
        // The row is complete, and the string may cover the ends of more rows: each is
        // taken from where it lies, and the rest moves to the front.
        save();
        unsigned done = 0;
        while (fill - done >= rowWidth && !ImageComplete(height)) {
            if (CompleteGifRow(height, out + done) == 0) return 0;
            done += rowWidth;
        }
        unsigned left = ImageComplete(height) ? 0 : fill - done;
        g.rowFill = static_cast<uint16_t>(left);
        g.rowSpace = static_cast<uint16_t>(rowWidth - left);
        load();
        place(out + done);
        if (!BatchGoesOn(startRow, stopRow)) {
            save();
            return 1;
        }
    }
}

// The in-place form of the batch loop. The strings are decoded into one run of rows in
// the order they arrive, each copied from where it already lies: for a still image
// whose rows follow one another in the memory block in their own colours, the rows
// themselves; else (an animation's frame, interlaced rows, colours to reduce, rows for
// the work file) a frame buffer of its own, from which each row is composited or
// stored when complete. An entry names the place of its string, in the
// rows decoded so far or among the roots' own pixels, and its length: the string of
// the previous code and one pixel more lies where the previous code was put, as the
// next code's first pixel follows it there. The same steps, rows and stops as the
// batch loop above.
struct LzwPlaces {
    const uint8_t* from[LzwTableSize];
    uint16_t length[LzwTableSize];
    uint8_t roots[LzwTableSize / 2 + 16];   // and the 16 bytes a copy reads past a root
    uint8_t* rows = nullptr;       // the image's first row; none: the batch loop above
    uint32_t rowsDone = 0;         // rows complete, in the order they arrived
    uint32_t roomAfter = 0;        // bytes that may be written past the last row
    uint8_t* frameBuffer = nullptr;   // FarMalloc'd for the frame being decoded
};
// Room for the longest string and the 15 bytes of no meaning a copy writes after it.
constexpr uint32_t CopyMargin = LzwStackSize + 16;
LzwPlaces lzwPlaces;

// The largest images given a frame buffer of their own; larger ones take the batch loop.
// A still image's buffer is held beside its rows for as long as it loads.
constexpr uint32_t FrameBufferLimit = 16u * 1024 * 1024;
constexpr uint32_t StillBufferLimit = 8u * 1024 * 1024;

void ReleaseFrameBuffer() {
    LzwPlaces& p = lzwPlaces;
    if (p.frameBuffer != nullptr) FarFree(p.frameBuffer);
    p.frameBuffer = nullptr;
    p.rows = nullptr;
}

// Where the image's rows are decoded, chosen at its first code: in place in the store,
// in a frame buffer, or (nullptr) by the batch loop above.
uint8_t* ChooseInPlaceRows(uint16_t minimumCodeSize, int16_t height) {
    uint16_t width = static_cast<uint16_t>(imageInfo.width);
    // Below 2 the entry made after a clear code would widen the codes (see below).
    if (minimumCodeSize < 2 || height <= 0 || width == 0) return nullptr;
    bool still = gifAnimation.frameCount <= 1;
    if (still && gifState.interlaced == 0 && RowColoursKept() && RowSlot(0) != nullptr &&
        imageInfo.rowLength == width)
        return RowSlot(0);
    uint32_t bytes = static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
    if (bytes > (still ? StillBufferLimit : FrameBufferLimit)) return nullptr;
    // The buffer holds the margin past the last row, so that every string is copied
    // whole, up to the image's end and beyond.
    lzwPlaces.frameBuffer = static_cast<uint8_t*>(FarMalloc(bytes + CopyMargin));
    if (lzwPlaces.frameBuffer != nullptr) lzwPlaces.roomAfter = CopyMargin;
    return lzwPlaces.frameBuffer;
}

void SetInPlaceRoots(unsigned clear) {
    LzwPlaces& p = lzwPlaces;
    const uint8_t* map = gifState.rootMap;
    for (unsigned c = 0; c < clear; ++c) {
        p.roots[c] = map != nullptr ? map[c & 0xFF] : static_cast<uint8_t>(c);
        p.from[c] = p.roots + c;
        p.length[c] = 1;
    }
}

// Copies a string to `to` 16 bytes at a time, with up to 15 bytes of no meaning after
// it. Every load reads only pixels already in place, but for a string that starts less
// than 16 bytes back: that is only the previous string and its own first pixel, whose
// last pixel the caller puts right.
inline void CopyString(uint8_t* to, const uint8_t* from, unsigned length) {
    for (;;) {
        uint8_t sixteen[16];
        memcpy(sixteen, from, 16);
        memcpy(to, sixteen, 16);
        if (length <= 16) return;
        length -= 16;
        from += 16;
        to += 16;
    }
}

template <unsigned MinimumCodeSize>
int16_t DecodeCodesInPlace(uint16_t minimumCodeSize, int16_t height, uint16_t startRow, uint16_t stopRow) {
    GifState& g = gifState;
    LzwPlaces& p = lzwPlaces;
    const unsigned clear = MinimumCodeSize ? 1u << MinimumCodeSize : g.clearCode;
    const unsigned rowWidth = static_cast<uint16_t>(imageInfo.width);
    uint8_t* const imageEnd = p.rows + static_cast<uint32_t>(height) * rowWidth;
    // Below safeEnd the longest string and a copy's spare bytes stay inside what may be
    // written: the image, and the room after it.
    uint8_t* safeEnd = imageEnd;
    if (p.roomAfter < CopyMargin) safeEnd = imageEnd - p.rows > CopyMargin ? imageEnd - CopyMargin : p.rows;
    CodeReader reader;
    unsigned width, mask, next;
    // The previous string's length, 0 right after a clear code. The code after a clear
    // makes an entry too, at the end code's index, which no code names; the next free
    // index is then one past the end code, as it must be.
    unsigned prevLength;
    bool complete;
    uint8_t* rowStart;   // the current row's place
    uint8_t* rowEnd;
    uint8_t* at;         // where the next string goes
    uint8_t* limit;      // the nearer of the row's end and safeEnd
    // `previous` is the code last decoded, or -1 when the image ends here.
    auto saveTable = [&](int previous) __attribute__((always_inline)) {
        g.codeWidth = static_cast<uint16_t>(width);
        g.nextCode = static_cast<uint16_t>(prevLength != 0 ? next : next + 1);
        g.codeLimit = static_cast<uint16_t>(1u << width);
        g.previousCode = static_cast<int16_t>(prevLength != 0 ? previous : -1);
        unsigned fill = complete ? 0 : static_cast<unsigned>(at - rowStart);
        g.rowFill = static_cast<uint16_t>(fill);
        g.rowSpace = static_cast<uint16_t>(rowWidth - fill);
    };
    // Before leaving: the partial row is copied to gifRow, where the other steps read it.
    auto keepRow = [&]() __attribute__((always_inline)) {
        if (g.rowFill != 0) memcpy(gifRow, rowStart, g.rowFill);
    };
    auto leave = [&](int previous) __attribute__((always_inline)) {
        reader.Save();
        saveTable(previous);
        keepRow();
    };
    auto load = [&]() __attribute__((always_inline)) {
        reader.Load();
        width = g.codeWidth;
        mask = (1u << width) - 1;
        prevLength = g.previousCode >= 0 ? p.length[g.previousCode] : 0;
        next = prevLength != 0 ? g.nextCode : g.nextCode - 1u;
        complete = ImageComplete(height);
        rowStart = complete ? imageEnd : p.rows + p.rowsDone * rowWidth;
        rowEnd = complete ? imageEnd : rowStart + rowWidth;
        at = rowStart + (complete ? 0 : g.rowFill);
        limit = rowEnd < safeEnd ? rowEnd : safeEnd;
    };
    load();
    for (;;) {
        if (!reader.Fill(width)) [[unlikely]] {   // the data ended without an end code
            saveTable(-1);
            keepRow();
            g.code = -1;
            return EndGifImage(height, false);
        }
        unsigned code = reader.Take(width, mask);
        if (code - clear <= 1) [[unlikely]] {
            if (code == clear) {   // the roots stay as they were set; nothing to undo
                next = clear + 1;
                width = minimumCodeSize + 1;
                mask = (1u << width) - 1;
                prevLength = 0;
                continue;
            }
            leave(-1);   // the end code
            g.code = static_cast<int16_t>(code);
            return EndGifImage(height, true);
        }
        // The entry for the previous string and this code's first pixel comes first: a
        // code may name it.
        if (next < LzwTableSize) [[likely]] {
            p.from[next] = at - prevLength;
            p.length[next] = static_cast<uint16_t>(prevLength + 1);
            if (++next == mask + 1 && width < 12) mask = (1u << ++width) - 1;
        }
        if (code >= next) [[unlikely]] {
            leave(-1);
            g.code = static_cast<int16_t>(code);
            return DamagedCode(height);
        }
        const uint8_t* from = p.from[code];
        unsigned length = p.length[code];
        prevLength = length;
        if (at < limit) [[likely]] {
            CopyString(at, from, length);
            if (code + 1 == next) at[length - 1] = from[length - 1];
            at += length;
            if (at < limit) [[likely]]
                continue;
        } else {   // near the image's end: a pixel at a time, none past it
            if (complete) continue;   // pixels past the last row are dropped
            unsigned room = static_cast<unsigned>(imageEnd - at);
            unsigned n = length < room ? length : room;
            for (unsigned k = 0; k < n; ++k) at[k] = from[k];
            at += n;
        }
        if (at < rowEnd) {   // past safeEnd: from here on a pixel at a time
            limit = safeEnd;
            continue;
        }
        // Rows are complete: the string may cover the ends of several.
        reader.Save();
        saveTable(static_cast<int>(code));
        while (at >= rowEnd && !ImageComplete(height)) {
            if (CompleteGifRow(height, rowStart) == 0) return 0;
            ++p.rowsDone;
            rowStart = rowEnd;
            rowEnd += rowWidth;
        }
        complete = ImageComplete(height);
        limit = rowEnd < safeEnd ? rowEnd : safeEnd;
        if (!BatchGoesOn(startRow, stopRow)) {
            leave(static_cast<int>(code));
            return 1;
        }
    }
}

int16_t DecodeInPlace(uint16_t minimumCodeSize, int16_t height, uint16_t startRow, uint16_t stopRow) {
    switch (minimumCodeSize) {
    case 2: return DecodeCodesInPlace<2>(minimumCodeSize, height, startRow, stopRow);
    case 4: return DecodeCodesInPlace<4>(minimumCodeSize, height, startRow, stopRow);
    case 8: return DecodeCodesInPlace<8>(minimumCodeSize, height, startRow, stopRow);
    default: return DecodeCodesInPlace<0>(minimumCodeSize, height, startRow, stopRow);
    }
}

}  // namespace

void ReleaseGifFrameBuffer() { ReleaseFrameBuffer(); }

int16_t DecodeGifCodes(uint16_t minimumCodeSize, int16_t height, uint16_t startRow, uint16_t stopRow) {
    if (!gifState.codesStarted) {
        gifState.codesStarted = 1;
        if (minimumCodeSize > 11) return 0;
        StartGifImage(minimumCodeSize);
        ReleaseFrameBuffer();
        lzwPlaces.roomAfter = 0;
        lzwPlaces.rows = ChooseInPlaceRows(minimumCodeSize, height);
        lzwPlaces.rowsDone = 0;
        if (lzwPlaces.rows != nullptr) SetInPlaceRoots(gifState.clearCode);
    }
    if (lzwPlaces.rows != nullptr) {
        int16_t result = DecodeInPlace(minimumCodeSize, height, startRow, stopRow);
        if (result == 0 || gifState.endFlag != 0) ReleaseFrameBuffer();
        return result;
    }
    switch (minimumCodeSize) {
    case 2: return DecodeCodesOf<2>(minimumCodeSize, height, startRow, stopRow);
    case 3: return DecodeCodesOf<3>(minimumCodeSize, height, startRow, stopRow);
    case 4: return DecodeCodesOf<4>(minimumCodeSize, height, startRow, stopRow);
    case 5: return DecodeCodesOf<5>(minimumCodeSize, height, startRow, stopRow);
    case 6: return DecodeCodesOf<6>(minimumCodeSize, height, startRow, stopRow);
    case 7: return DecodeCodesOf<7>(minimumCodeSize, height, startRow, stopRow);
    case 8: return DecodeCodesOf<8>(minimumCodeSize, height, startRow, stopRow);
    default: return DecodeCodesOf<0>(minimumCodeSize, height, startRow, stopRow);
    }
}
