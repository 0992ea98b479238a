// Uncompressed bitmap rows, located in the file and unpacked one at a time, and the
// batch loop over rows of every storage.
#include "decode/bmp.h"

#include <cstring>

#include "decode/unpack.h"
#include "image/image.h"
#include "image/image_file.h"
#include "image/row_sink.h"
#include "image/row_store.h"
#include "image/true_colour.h"

BmpState bmpState;

void ResetBmpState() { bmpState = BmpState{}; }

namespace {

// A file cut short holds only the rows that begin before its end: the first ones in the
// file, the bottom rows of a bitmap stored bottom first. The rest show as colour 0 and
// are not decoded at all; the load begins at the first row there is.
void LimitBmpRowsToFile() {
    uint16_t height = static_cast<uint16_t>(imageInfo.height);
    uint64_t bytes = imageInfo.fileLength - imageInfo.pixelDataOffset;
    uint64_t present = bmpState.rowBytes != 0 ? (bytes + bmpState.rowBytes - 1) / bmpState.rowBytes : height;
    if (present >= height) return;
    uint16_t rows = static_cast<uint16_t>(present);
    if (bmpState.topDown) {
        NoteLoadReason("BMP cut short after row %u of %u; the rest shows as colour 0", rows, height);
        LimitRowsToData(0, rows, 0);
    } else {
        NoteLoadReason("BMP cut short after row %u of %u (counted from the bottom, as it stores them); the rest "
                       "shows as colour 0", rows, height);
        LimitRowsToData(static_cast<uint16_t>(height - rows), height, 0);
        imageInfo.currentRow = static_cast<uint16_t>(height - rows);
    }
}

}  // namespace

void RewindBmpDecoder() {
    imageInfo.currentRow = 0;
    if (bmpState.header.storage == BmpRle8 || bmpState.header.storage == BmpRle4) StartBmpRle();
    else LimitBmpRowsToFile();
}

namespace {

// Rows longer than the read window are read in pieces of this many bytes: whole
// 4-byte groups and whole pixels of 2, 3 and 4 bytes.
constexpr uint16_t RowPieceBytes = (ReadWindowSize / 12) * 12;

// Stands in for a row that lies wholly past the end of a cut-short file.
const uint8_t ZeroRow[ReadWindowSize] = {};

// The length bytes from position of the image file, through the read window; bytes past
// the end of a cut-short file are taken as 0, so missing rows show colour 0 and a row
// cut in two keeps the part that is there. towardsStart: the rows still to come lie
// before this one in the file (a bitmap stored bottom first).
const uint8_t* LocateBytes(uint64_t position, uint32_t length, bool towardsStart) {
    // length is at most ReadWindowSize.
    uint64_t fileLength = imageInfo.fileLength;
    if (position + length > fileLength) {
        if (position >= fileLength) return ZeroRow;
        uint16_t present = static_cast<uint16_t>(fileLength - position);
        uint16_t done = FillImageWindow(static_cast<uint32_t>(position), present);
        std::memset(imageFile.buffer + done, 0, length - done);
        return imageFile.buffer;
    }

    uint64_t windowStart = imageFile.windowStart;
    if (position < windowStart || position + length > windowStart + imageFile.held) {
        // Refill so that the window holds as many of the rows still to come as it can.
        // Which bytes make a row does not depend on this.
        uint64_t start = position;
        if (towardsStart) {
            uint64_t span = (ReadWindowSize / length) * length;
            uint64_t end = position + length;
            start = end >= imageInfo.pixelDataOffset + span ? end - span : imageInfo.pixelDataOffset;
        }
        uint64_t held = fileLength - start;
        if (held > ReadWindowSize) held = ReadWindowSize;
        FillImageWindow(static_cast<uint32_t>(start), static_cast<uint16_t>(held));
        windowStart = start;
    }
    imageFile.position = static_cast<uint16_t>(position - windowStart);
    return imageFile.buffer + imageFile.position;
}

uint64_t RowPosition() {
    uint32_t fileRow = bmpState.topDown ? imageInfo.currentRow
                                        : static_cast<uint32_t>(imageInfo.height - 1 - imageInfo.currentRow);
    return imageInfo.pixelDataOffset + static_cast<uint64_t>(fileRow) * bmpState.rowBytes;
}

// Unpacks count bytes of a paletted row, which begin at byte first of the row, into
// one byte a pixel at pixels.
void UnpackIndices(const uint8_t* source, uint32_t first, uint32_t count, uint8_t* pixels) {
    switch (bmpState.header.bits) {
    case 1: UnpackBits(source, count, pixels + 8 * first); break;
    case 2: UnpackCrumbs(source, count, pixels + 4 * first); break;
    case 4: UnpackNibbles(source, count, pixels + 2 * first); break;
    default:
        std::memcpy(pixels + first, source, count);
        break;
    }
}

}  // namespace

LoadStatus DecodeBmpRow() {
    uint32_t rowBytes = bmpState.rowBytes;
    uint64_t position = RowPosition();
    bool towardsStart = !bmpState.topDown;
    bool trueColour = IsTrueColourImage();
    // One-bit rows are unpacked in the scratch buffer, which holds their 32-pixel groups.
    uint8_t* image = bmpState.header.bits == 1 ? scratchBuffer : rowBuffer;
    uint8_t* pixels = image + RowImageHeader;
    uint16_t step = static_cast<uint16_t>(bmpState.header.bits / 8);
    // A row that fits the window is located whole, so that the window holds whole rows;
    // a longer one in pieces.
    uint32_t pieceBytes = rowBytes <= ReadWindowSize ? rowBytes : RowPieceBytes;
    for (uint32_t at = 0; at < rowBytes; at += pieceBytes) {
        uint32_t length = rowBytes - at < pieceBytes ? rowBytes - at : pieceBytes;
        const uint8_t* source = LocateBytes(position + at, length, towardsStart);
        if (!trueColour) {
            UnpackIndices(source, at, length, pixels);
            continue;
        }
        int32_t first = static_cast<int32_t>(at / step);
        int32_t count = static_cast<int32_t>(length / step);
        if (first + count > imageInfo.width) count = imageInfo.width - first;
        if (count > 0) ConvertBmpTrueColour(source, trueColourRow + 3 * first, static_cast<int16_t>(count));
    }
    // Unpacked into a row buffer, so that the read window keeps the file's bytes.
    if (trueColour) pixels = trueColourRow;
    return DeliverRow(pixels, trueColour ? static_cast<uint16_t>(imageInfo.width) : imageInfo.rowLength, RowInOrder)
               ? LoadContinue
               : LoadFailed;
}

LoadStatus DecodeBmpBatch(uint16_t rows) {
    if (bmpState.header.storage == BmpRle8 || bmpState.header.storage == BmpRle4) return DecodeBmpRleRows(rows);
    uint16_t stop = static_cast<uint16_t>(imageInfo.currentRow + rows);
    while (imageInfo.currentRow < stop) {
        if (!RowHoldsData(imageInfo.currentRow)) return LoadDone;   // the file has ended
        int16_t result = DecodeBmpRow();
        if (result != LoadContinue) return result;
        if (imageInfo.currentRow >= imageInfo.height - 1) {
            ++imageInfo.currentRow;
            return LoadDone;
        }
        ++imageInfo.currentRow;
    }
    return LoadContinue;
}
