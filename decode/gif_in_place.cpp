// The in-place loop of the LZW decoder: each string copied from where it already lies
// in the rows decoded so far.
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
#include "image/colour.h"

namespace {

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
    uint16_t width = gifState.rows->width;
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
    const unsigned rowWidth = g.rows->width;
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

uint8_t* StartInPlaceRows(uint16_t minimumCodeSize, int16_t height) {
    ReleaseFrameBuffer();
    lzwPlaces.roomAfter = 0;
    lzwPlaces.rows = ChooseInPlaceRows(minimumCodeSize, height);
    lzwPlaces.rowsDone = 0;
    if (lzwPlaces.rows != nullptr) SetInPlaceRoots(gifState.clearCode);
    return lzwPlaces.rows;
}

int16_t DecodeInPlaceCodes(uint16_t minimumCodeSize, int16_t height, uint16_t startRow, uint16_t stopRow) {
    int16_t result = DecodeInPlace(minimumCodeSize, height, startRow, stopRow);
    if (result == 0 || gifState.endFlag != 0) ReleaseFrameBuffer();
    return result;
}

void ReleaseGifFrameBuffer() { ReleaseFrameBuffer(); }
