// Run-length bitmaps (RLE8 and RLE4): the stream builds rows in file order (bottom
// first, or top first for a negative height) in the scratch buffer; each finished row
// is reduced, stored at its place and shown.
#include <cstring>

#include "decode/bmp.h"
#include "image/image.h"
#include "image/row_sink.h"
#include "image/image_file.h"
#include "image/row_store.h"

namespace {

// The stream's next byte; false when the file has ended.
inline bool Next(uint8_t& byte) {
    int16_t value = ReadImageByte();
    if (value < 0) return false;
    byte = static_cast<uint8_t>(value);
    return true;
}

uint8_t* BuildRow() { return scratchBuffer + RowImageHeader; }

void ClearBuildRow() { std::memset(BuildRow(), bmpState.rleUnset, imageInfo.rowLength); }

// Stream row r is image row height - 1 - r for rows stored bottom first, r for rows
// stored top first (which browsers show, though Windows refuses them).
uint16_t ImageRowOf(uint16_t streamRow) {
    return bmpState.topDown ? streamRow : static_cast<uint16_t>(imageInfo.height - 1 - streamRow);
}

// The row being built ends. One the stream placed a pixel in is reduced, stored at its
// place and shown; one it placed none in is all unset, and the store is told so instead
// of being given it, so that it costs nothing a pixel. 1, or 0 when the store failed.
int16_t EndBuiltRow() {
    uint16_t row = ImageRowOf(bmpState.rleRow);
    int16_t stored = 1;
    if (bmpState.rleRowSet) {
        imageInfo.currentRow = row;
        stored = DeliverRow(BuildRow(), imageInfo.rowLength, RowAtItsPlace);
        ClearBuildRow();
        bmpState.rleRowSet = 0;
    } else {
        MarkRowsBlank(row, static_cast<uint16_t>(row + 1));
    }
    ++bmpState.rleRow;
    bmpState.rleX = 0;
    return stored;
}

// The next count stream rows, which a delta steps over whole: all unset, told to the
// store at once. Rows past the last are not there to skip.
void SkipRows(uint16_t count) {
    uint16_t height = static_cast<uint16_t>(imageInfo.height);
    uint16_t from = bmpState.rleRow;
    if (from >= height) return;
    if (count > height - from) count = static_cast<uint16_t>(height - from);
    uint16_t to = static_cast<uint16_t>(from + count);
    if (bmpState.topDown) MarkRowsBlank(from, to);
    else MarkRowsBlank(static_cast<uint16_t>(height - to), static_cast<uint16_t>(height - from));
    bmpState.rleRow = to;
}

// Places count pixels of value (RLE4: the two nibbles of value in turn) at the current
// column; those past the right edge are dropped, as browsers drop them.
void PlaceRun(uint16_t count, uint8_t value, bool nibbles) {
    int32_t x = bmpState.rleX;
    int32_t end = x + count;
    int32_t width = imageInfo.width;
    uint8_t* row = BuildRow();
    int32_t last = end < width ? end : width;
    if (last > x) bmpState.rleRowSet = 1;
    if (!nibbles) {
        if (last > x) std::memset(row + x, value, static_cast<size_t>(last - x));
    } else {
        uint8_t pair[2] = {static_cast<uint8_t>(value >> 4), static_cast<uint8_t>(value & 15)};
        for (int32_t i = x; i < end && i < width; ++i) row[i] = pair[(i - x) & 1];
    }
    bmpState.rleX = static_cast<int16_t>(end < 32767 ? end : 32767);
}

}  // namespace

void StartBmpRle() {
    bmpState.rlePosition = bmpState.header.offset;
    bmpState.rleX = 0;
    bmpState.rleRow = 0;
    bmpState.rleRowSet = 0;
    bmpState.rleEnded = 0;
    bmpState.rleCut = 0;
    SeekImageReader(bmpState.rlePosition);
    ClearBuildRow();
    // The rows the stream leaves wholly unset read as the unset colour, reduced as a row is.
    LimitRowsToData(0, static_cast<uint16_t>(imageInfo.height), bmpState.rleUnset);
}

LoadStatus DecodeBmpRleRows(uint16_t rows) {
    const bool nibbles = bmpState.header.storage == BmpRle4;
    const uint16_t height = static_cast<uint16_t>(imageInfo.height);
    uint16_t delivered = 0;
    int16_t result = LoadContinue;
    while (result == LoadContinue) {
        if (bmpState.rleRow >= height) {
            result = LoadDone;
            break;
        }
        if (delivered >= rows) break;
        // After the end of the bitmap the row begun is delivered as it stands, and every
        // row left shows unset without being built: those rows hold no data.
        if (bmpState.rleEnded) {
            if (bmpState.rleRowSet && !EndBuiltRow()) {
                result = LoadFailed;
                break;
            }
            uint16_t built = bmpState.rleRow < height ? bmpState.rleRow : height;
            if (bmpState.topDown) LimitRowsToData(0, built, bmpState.rleUnset);
            else LimitRowsToData(static_cast<uint16_t>(height - built), height, bmpState.rleUnset);
            result = LoadDone;
            break;
        }
        uint8_t count, value;
        if (!Next(count) || !Next(value)) {
            bmpState.rleEnded = 1;
            bmpState.rleCut = 1;
            NoteLoadReason("BMP cut short after row %u of %u; the rest is left unset (black)",
                           static_cast<unsigned>(bmpState.rleRow), static_cast<unsigned>(height));
            continue;
        }
        if (count != 0) {
            PlaceRun(count, value, nibbles);
            continue;
        }
        switch (value) {
        case 0:   // end of line
            if (!EndBuiltRow()) result = LoadFailed;
            ++delivered;
            break;
        case 1:   // end of bitmap
            bmpState.rleEnded = 1;
            break;
        case 2: {   // delta: right and up by the next two bytes
            uint8_t dx, dy;
            if (!Next(dx) || !Next(dy)) {
                bmpState.rleEnded = 1;
                bmpState.rleCut = 1;
                NoteLoadReason("BMP cut short after row %u of %u; the rest is left unset (black)",
                               static_cast<unsigned>(bmpState.rleRow), static_cast<unsigned>(height));
                break;
            }
            // The pixels stepped over keep the unset colour the build row was cleared to.
            int32_t x = bmpState.rleX + dx;
            if (dy != 0) {
                if (!EndBuiltRow()) result = LoadFailed;
                SkipRows(static_cast<uint16_t>(dy - 1));
                delivered = static_cast<uint16_t>(delivered + dy);
            }
            bmpState.rleX = static_cast<int16_t>(x < 32767 ? x : 32767);
            break;
        }
        default: {   // absolute: value pixels as they stand, padded to a 16-bit boundary
            uint16_t bytes = static_cast<uint16_t>(nibbles ? (value + 1) / 2 : value);
            for (uint16_t i = 0; i < bytes; ++i) {
                uint8_t pixel;
                if (!Next(pixel)) {
                    bmpState.rleEnded = 1;
                    bmpState.rleCut = 1;
                    break;
                }
                if (nibbles) PlaceRun(static_cast<uint16_t>(value - 2 * i == 1 ? 1 : 2), pixel, true);
                else PlaceRun(1, pixel, false);
            }
            if (bmpState.rleCut) {
                NoteLoadReason("BMP cut short after row %u of %u; the rest is left unset (black)",
                               static_cast<unsigned>(bmpState.rleRow), static_cast<unsigned>(height));
                break;
            }
            uint8_t pad;
            if ((bytes & 1) && !Next(pad)) {
                // The end of the file where only the pad byte is missing loses nothing.
            }
            break;
        }
        }
    }
    bmpState.rlePosition = ImageReaderOffset();
    // Between batches the row counter reads as the rows delivered, as the progress line
    // counts them.
    imageInfo.currentRow = bmpState.rleRow;
    return result;
}
