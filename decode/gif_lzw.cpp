// The LZW decoder of the GIF image data: the string table, the rows completed in plain
// or interlaced order, and the batch loop that unwinds strings from the table (the
// in-place loop is gif_in_place.cpp, the codes gif_codes.cpp).
#include <cassert>
#include <cstring>

#include "decode/gif.h"
#include "decode/gif_animation.h"
#include "decode/gif_lzw_parts.h"
#include "image/image.h"
#include "image/image_file.h"
#include "image/row_sink.h"
#include "image/row_store.h"
#include "image/video_mode.h"
#include "platform/dos.h"

LzwTable lzwTable;

const uint16_t InterlaceStart[4] = {0, 4, 2, 1};
const uint16_t InterlaceStep[4] = {8, 8, 4, 2};

uint8_t gifRow[MaxImageWidth + LzwStackSize + 8];

GifRows* StillGifRows() {
    GifRows& rows = gifState.imageRows;
    rows.width = static_cast<uint16_t>(imageInfo.width);
    rows.height = imageInfo.height;
    rows.row = imageInfo.currentRow;
    return &rows;
}

namespace {

// The first count pixels of the current row: a frame's onto the animation's screen, a
// still's through the row sink at its row.
int16_t DeliverGifRow(const uint8_t* pixels, uint16_t count) {
    GifState& g = gifState;
    if (g.rows != &g.imageRows) return CompositeGifRow(pixels, count, g.rows->row);
    imageInfo.currentRow = g.rows->row;
    return DeliverRow(const_cast<uint8_t*>(pixels), count, g.interlaced ? RowAtItsPlace : RowInOrder);
}

}  // namespace

// Reduce, show and store the row in the row buffer, then move to the next row position.
int16_t CompleteGifRow(int16_t height, const uint8_t* pixels) {
    GifState& g = gifState;
    GifRows& rows = *g.rows;
    int16_t stored = 1;
    if (static_cast<int32_t>(rows.row) < height || g.rows == &g.imageRows) stored = DeliverGifRow(pixels, rows.width);
    g.rowFill = 0;
    g.rowSpace = rows.width;
    if (g.interlaced == 0) {
        ++rows.row;
    } else {
        rows.row = static_cast<uint16_t>(rows.row + InterlaceStep[g.pass]);
        while (static_cast<int32_t>(rows.row) >= height && g.pass < 3) {
            ++g.pass;
            rows.row = InterlaceStart[g.pass];
        }
    }
    if (g.rows == &g.imageRows) imageInfo.currentRow = rows.row;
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
    g.rowSpace = g.rows->width;
    g.rowFill = 0;
    g.bitCount = 0;
    g.bitBuffer = 0;
}

namespace {

// The image data ends before the last row is complete: at the end code, at the end of
// the data, or at a damaged code. The rows completed so far stand, and a row cut short
// keeps the pixels it got; the rest of it is colour 0, as the rows never stored read.
// It is shown and stored like any row, but the current row stays on it. 1, or 0 when the
// store failed to take it.
int16_t StorePartialGifRow(int16_t height) {
    GifState& g = gifState;
    if (g.rowFill == 0 || ImageComplete(height)) return 1;
    // A frame of an animation keeps what lies under the part it did not get.
    return DeliverGifRow(gifRow, g.rowFill);
}

}  // namespace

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

void ResetLzwTable(uint16_t clearCode) {
    GifState& g = gifState;
    LzwTable& t = lzwTable;
    if (clearCode > LzwTableSize / 2) clearCode = LzwTableSize / 2;
    // Within an image the roots stay as they were set, and entries at and above the next
    // free one are never read: a clear code has nothing to undo.
    if (g.tableRoots != clearCode) {
        for (uint16_t c = 0; c < clearCode; ++c) {
            uint8_t pixel = g.rootMap != nullptr ? g.rootMap[c & 0xFF] : static_cast<uint8_t>(c);
            t.entry[c] = static_cast<uint32_t>(pixel) << LzwFirstPixelShift;
            uint64_t chunk = pixel;
            memcpy(t.chunk[c], &chunk, 8);
        }
        g.tableRoots = clearCode;
    }
    g.nextCode = static_cast<uint16_t>(clearCode + 2);
    g.codeLimit = static_cast<uint16_t>(2 * clearCode);
}

// The batch loop: the steps of decoding one code at a time, code after code, with the reader's
// and the table's state in locals. It is written back before every call that uses it
// (row completion, sub-block and window refills) and reloaded after.
// MinimumCodeSize is the image's, or 0 for any: the common sizes get a loop of their own,
// with the clear code a constant.
namespace {

template <unsigned MinimumCodeSize>
int16_t DecodeCodesOf(uint16_t minimumCodeSize, int16_t height, uint16_t startRow, uint16_t stopRow) {
    GifState& g = gifState;
    LzwTable& t = lzwTable;
    const unsigned clear = MinimumCodeSize ? 1u << MinimumCodeSize : g.clearCode;
    const unsigned rowWidth = g.rows->width;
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

}  // namespace

int16_t DecodeGifCodes(GifRows* rows, uint16_t minimumCodeSize, uint16_t startRow, uint16_t stopRow) {
    gifState.rows = rows;
    int16_t height = rows->height;
    if (!gifState.codesStarted) {
        gifState.codesStarted = 1;
        if (minimumCodeSize > 11) return 0;
        StartGifImage(minimumCodeSize);
        gifState.inPlace = StartInPlaceRows(minimumCodeSize, height) != nullptr;
    }
    if (gifState.inPlace) return DecodeInPlaceCodes(minimumCodeSize, height, startRow, stopRow);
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
