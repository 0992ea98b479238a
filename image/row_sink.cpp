// The one way from a decoder's finished row to the screen and the store.
#include "image/row_sink.h"

#include <cstring>

#include "image/colour.h"
#include "image/colour_choice.h"
#include "image/direct_colour.h"
#include "image/image.h"
#include "image/palette_choice.h"
#include "image/progress.h"
#include "image/row_store.h"
#include "image/true_colour.h"
#include "image/video_mode.h"

namespace {

uint8_t colourRow[3 * 65536];   // a frame's row in its table's colours, for the mapping
uint8_t mappedRow[65536];
uint8_t frameProgressRow[RowImageHeader + 65536];

// The row in trueColourRow into the row buffer in the colours themselves, for a
// direct-colour display; the rest of the row length black.
void ShowDirectRow(uint16_t count) {
    uint8_t* pixels = rowBuffer + RowImageHeader;
    uint16_t pixelBytes = static_cast<uint16_t>(DisplayPixelBytes());
    PackDirectRow(trueColourRow, pixels, count, static_cast<int16_t>(trueColourDiffusion));
    if (count < imageInfo.rowLength) memset(pixels + count * pixelBytes, 0, (imageInfo.rowLength - count) * pixelBytes);
}

// A paletted row as a row image: the row buffer or the scratch buffer where it lies
// behind their header, else copied into the row buffer.
uint8_t* RowImageOf(uint8_t* pixels, uint16_t count) {
    if (pixels == scratchBuffer + RowImageHeader) return scratchBuffer;
    if (pixels != rowBuffer + RowImageHeader) memcpy(rowBuffer + RowImageHeader, pixels, count);
    return rowBuffer;
}

// The row's count indices into the display's colours, the rest of the row length colour
// 0; a direct-colour display shows each index as its palette colour.
void ReduceShownRow(uint8_t* row, uint16_t count) {
    uint16_t length = imageInfo.rowLength;
    ReduceRowColours(row, static_cast<int16_t>(count));
    if (count < length) memset(row + count, 0, length - count);
    if (DisplayPixelBytes() > 1) ExpandIndexedRow(row, length);
}

int16_t DeliverTrueColourRow(uint16_t count) {
    int16_t y = static_cast<int16_t>(imageInfo.currentRow);
    if (DisplayPixelBytes() > 1) {
        // A direct-colour display takes the colours themselves, in one pass.
        uint8_t* pixels = rowBuffer + RowImageHeader;
        ShowDirectRow(count);
        ShowProgressRow(rowBuffer, 0, y, imageInfo.rowLength);
        if (static_cast<int32_t>(imageInfo.currentRow) >= imageInfo.height) return 1;
        return StoreRow(pixels);
    }
    bool onScreen = imageInfo.currentRow < static_cast<uint16_t>(displayInfo.screenHeight);
    if (trueColourPass == 1) {
        CountTrueColourRow(static_cast<int16_t>(count), onScreen ? 1 : 0);
        if (onScreen) ShowProgressRow(rowBuffer, 0, y, count);
        return 1;
    }
    MapTrueColourRow(static_cast<int16_t>(count));
    int16_t stored = StoreRow(rowBuffer + RowImageHeader);
    ShowProgressRow(rowBuffer, 0, y, imageInfo.rowLength);
    return stored;
}

}  // namespace

int16_t DeliverRow(uint8_t* pixels, uint16_t count, uint16_t order) {
    if (trueColourPass != 0) return DeliverTrueColourRow(count);   // a true-colour image's pass
    uint16_t y = imageInfo.currentRow;
    uint16_t length = imageInfo.rowLength;
    if (pixels == RowSlot(y)) {
        // Decoded in its place in the store: the row buffer takes only the part the
        // progress row shows.
        uint16_t shown = static_cast<uint16_t>(displayInfo.screenWidth);
        memcpy(rowBuffer + RowImageHeader, pixels, shown < length ? shown : length);
        ShowProgressRow(rowBuffer, 0, static_cast<int16_t>(y), length);
        return StoreRow(pixels);
    }
    uint8_t* image = RowImageOf(pixels, count);
    if (PaletteColoursChosen()) return DeliverRowForChoice(image, count, order);
    uint8_t* row = image + RowImageHeader;
    ReduceShownRow(row, count);
    ShowProgressRow(image, 0, static_cast<int16_t>(y), length);
    if (static_cast<int32_t>(y) >= imageInfo.height) return 1;
    return order == RowAtItsPlace ? StoreRowAt(row) : StoreRow(row);
}

void DeliverFrameRow(const uint8_t* pixels, uint16_t count, const FrameRowTarget& target) {
    uint8_t* row = target.canvas;
    uint16_t n = target.shown;
    const uint8_t* map = target.map;
    if (target.colours != nullptr) {
        // The whole row of the frame goes through the mapping, so that its error runs on
        // as it does in a still; its transparent pixels are then left out.
        for (uint16_t i = 0; i < count; ++i) memcpy(colourRow + 3 * i, target.colours + 3 * pixels[i], 3);
        MapColourRow(colourRow, mappedRow, static_cast<int16_t>(count));
        for (uint16_t i = 0; i < n; ++i)
            if (static_cast<int16_t>(pixels[i]) != target.transparent) row[i] = mappedRow[i];
    } else if (map == nullptr) {
        memcpy(row, pixels, n);
    } else if (target.transparent < 0) {
        for (uint16_t i = 0; i < n; ++i) row[i] = map[pixels[i]];
    } else {
        uint8_t clear = static_cast<uint8_t>(target.transparent);
        for (uint16_t i = 0; i < n; ++i)
            if (pixels[i] != clear) row[i] = map[pixels[i]];
    }
    if (!target.progress) return;
    int16_t blitWidth = static_cast<int16_t>(displayInfo.bitsPerPixel == 8 ? n * 8 : n);
    frameProgressRow[0] = static_cast<uint8_t>(blitWidth);
    frameProgressRow[1] = static_cast<uint8_t>(static_cast<uint16_t>(blitWidth) >> 8);
    frameProgressRow[2] = 1;
    frameProgressRow[3] = 0;
    memcpy(frameProgressRow + RowImageHeader, row, n);
    ShowProgressPixels(frameProgressRow, target.left, target.y, n, static_cast<int16_t>(n));
}

void ShowPassRow(uint8_t* pixels, uint16_t count, uint16_t y, uint16_t rows) {
    // A true-colour image's colours are mapped (or, on a direct-colour display, dithered)
    // in row order: only the first pass's preview shows such rows.
    if (trueColourPass > 1 || loadOffScreen) return;
    uint8_t* image = rowBuffer;
    if (trueColourPass == 1) {
        PreviewTrueColourRow(static_cast<int16_t>(count));
    } else {
        image = RowImageOf(pixels, count);
        ReduceShownRow(image + RowImageHeader, count);
    }
    uint16_t shown = static_cast<uint16_t>(trueColourPass == 1 ? count : imageInfo.rowLength);
    for (uint16_t n = 0; n < rows; ++n) ShowProgressRow(image, 0, static_cast<int16_t>(y + n), shown);
}

void LimitRowsToData(uint16_t first, uint16_t end, uint8_t colour) {
    if (IsTrueColourImage()) colour = 0;
    else if (!PaletteColoursChosen()) ReduceRowColours(&colour, 1);   // else the store holds the image's indices
    LimitRowsWithData(first, end, colour);
}

int16_t EndRowsAtData(const char* format) {
    uint16_t height = static_cast<uint16_t>(imageInfo.height);
    if (imageInfo.currentRow < height) {
        NoteLoadReason("%s cut short after row %u of %u; the rest shows as colour 0", format,
                       static_cast<unsigned>(imageInfo.currentRow), static_cast<unsigned>(height));
        LimitRowsToData(0, imageInfo.currentRow, 0);
    }
    return LoadDone;
}
