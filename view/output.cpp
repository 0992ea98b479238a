#include "view/output.h"

#include <cstring>

#include "image/video_mode.h"
#include "platform/bios.h"
#include "platform/graph.h"
#include "view/view_state.h"

namespace {

// EGA/VGA registers of the plane write.
constexpr uint16_t SequencerIndex = 0x3C4, SequencerData = 0x3C5;
constexpr uint16_t GraphicsIndex = 0x3CE, GraphicsData = 0x3CF;
constexpr uint8_t MapMaskRegister = 2, BitMaskRegister = 8;
constexpr uint16_t BiosTextColumns = 0x4A;   // equals the bytes per scan line

// Header of a row image for the blit, written over the 4 bytes in front of data.
void WriteRowHeader(uint8_t* data, uint16_t width) {
    data[-4] = static_cast<uint8_t>(width);
    data[-3] = static_cast<uint8_t>(width >> 8);
    data[-2] = 1;
    data[-1] = 0;
}

uint16_t CopiesOfRow(uint16_t f) { return viewState.zoomLevel > 0 ? f : 1; }

// Zoomed rows take f screen rows from pos, not f + 1, so that the next row (above
// or below it, flipped or not) starts where this one ends.
void DirectRow(const uint8_t* pixels, uint16_t pos, uint16_t len, uint16_t f) {
    uint16_t height = static_cast<uint16_t>(displayInfo.screenHeight);
    uint16_t width = static_cast<uint16_t>(displayInfo.screenWidth);
    uint16_t left = static_cast<uint16_t>(viewState.screenLeft);
    if (left >= width) return;
    if (len > width - left) len = static_cast<uint16_t>(width - left);
    uint16_t copies = CopiesOfRow(f);
    for (uint16_t c = 0; c < copies; ++c) {
        uint16_t y = static_cast<uint16_t>(pos + c);
        if (y >= height) break;
        VideoMemoryCopy(static_cast<uint16_t>(y * width + left), pixels, len);
    }
}

void BlitRow(uint8_t* pixels, uint16_t pos, uint16_t len, uint16_t f) {
    uint16_t height = static_cast<uint16_t>(displayInfo.screenHeight);
    int16_t left = viewState.screenLeft;
    if (len > displayInfo.screenWidth - left) len = static_cast<uint16_t>(displayInfo.screenWidth - left);
    if (len == 0 || pos >= height) return;
    uint8_t* data = pixels;
    uint16_t width = len;
    switch (displayInfo.bitsPerPixel) {
    case 1:
        data = packedRow + 4;
        PackRowMono(data, pixels, len);
        break;
    case 2:
        data = packedRow + 4;
        PackRowTwoPlanes(data, pixels, len);
        break;
    case 4:
        data = packedRow + 4;
        PackRowPlanes(data, pixels, static_cast<uint16_t>(4 * ((len + 7) / 8)), len);
        break;
    default:
        width = RowImageWidth(len);
        break;
    }
    uint8_t saved[4];
    memcpy(saved, data - 4, 4);
    WriteRowHeader(data, width);
    uint16_t copies = CopiesOfRow(f);
    for (uint16_t c = 0; c < copies; ++c) {
        uint16_t y = static_cast<uint16_t>(pos + c);
        if (y >= height) break;
        _putimage(left, static_cast<int16_t>(y), data - 4, _GPSET);
    }
    memcpy(data - 4, saved, 4);
}

void PlaneWriteColumn(const uint8_t* pixels, int16_t x, int16_t top, uint16_t len) {
    uint16_t bytesPerLine = BiosDataByte(BiosTextColumns);
    uint16_t offset = static_cast<uint16_t>(top * bytesPerLine + (x >> 3));
    PortWrite(GraphicsIndex, BitMaskRegister);
    PortWrite(GraphicsData, static_cast<uint8_t>(0x80 >> (x & 7)));
    PortWrite(SequencerIndex, MapMaskRegister);
    for (uint16_t y = 0; y < len; ++y, offset = static_cast<uint16_t>(offset + bytesPerLine)) {
        VideoMemoryRead(offset);          // loads the latches
        VideoMemoryWrite(offset, 0);      // all planes enabled: the pixel becomes 0
        PortWrite(SequencerData, pixels[y]);
        VideoMemoryWrite(offset, 0xFF);   // its bit set in the colour's planes
        PortWrite(SequencerData, 0x0F);
    }
    PortWrite(GraphicsIndex, BitMaskRegister);
    PortWrite(GraphicsData, 0xFF);
}

void PixelColumn(const uint8_t* pixels, int16_t x, int16_t top, uint16_t len) {
    int16_t colour = -1;
    for (uint16_t y = 0; y < len; ++y) {
        if (pixels[y] != colour) {
            colour = pixels[y];
            _setcolor(colour);
        }
        _setpixel(x, static_cast<int16_t>(top + y));
    }
}

// A column of len pixels as one image a pixel wide: the Super VGA's packed and direct-
// colour modes, whose pixels _setpixel cannot give a colour value.
void BlitColumn(uint8_t* pixels, int16_t x, int16_t top, uint16_t len) {
    if (len == 0) return;
    uint8_t saved[4];
    memcpy(saved, pixels - 4, 4);
    WriteRowHeader(pixels, RowImageWidth(1));
    pixels[-2] = static_cast<uint8_t>(len);
    pixels[-1] = static_cast<uint8_t>(len >> 8);
    _putimage(x, top, pixels - 4, _GPSET);
    memcpy(pixels - 4, saved, 4);
}

void ColumnRow(uint8_t* pixels, uint16_t pos, uint16_t len, uint16_t f, int16_t scaledHeight) {
    int32_t screenWidth = displayInfo.screenWidth;
    int32_t x;
    int32_t step;
    if (viewState.rotation == 1) {
        // Mirrored as N - 1 - pos: the view's first row is the rightmost column and
        // column 0 takes the view's last row. Zoomed out, N counts the rows kept
        // (rounded up), so the last of an image whose height f does not divide lands too.
        int32_t rows = scaledHeight;
        if (viewState.zoomLevel < 0) rows = (static_cast<int32_t>(viewState.imageHeight) + f - 1) / f;
        int32_t n = screenWidth < rows ? screenWidth : rows;
        x = n - 1 - static_cast<int32_t>(pos);
        step = -1;
    } else {
        x = pos;
        step = 1;
    }
    // A centred picture starts screenLeft columns and screenTop rows in.
    x += viewState.screenLeft;
    int16_t top = viewState.screenTop;
    uint16_t screenHeight = static_cast<uint16_t>(displayInfo.screenHeight - top);
    if (len > screenHeight) len = screenHeight;
    int16_t planes = displayInfo.bitsPerPixel == 4 && displayInfo.videoMemory >= 128;
    int16_t blit = displayInfo.bitsPerPixel >= 8 && displayInfo.currentMode >= 0x100;
    uint16_t copies = CopiesOfRow(f);
    for (uint16_t c = 0; c < copies; ++c, x += step) {
        if (x < 0 || x >= screenWidth) break;
        if (blit)
            BlitColumn(pixels, static_cast<int16_t>(x), top, len);
        else if (planes)
            PlaneWriteColumn(pixels, static_cast<int16_t>(x), top, len);
        else
            PixelColumn(pixels, static_cast<int16_t>(x), top, len);
    }
}

}  // namespace

int16_t OutputRow(uint8_t* pixels, uint16_t pos, uint16_t len, uint16_t f, int16_t scaledHeight) {
    if (viewState.rotation & 1) {
        ColumnRow(pixels, pos, len, f, scaledHeight);
    } else if (displayInfo.bitsPerPixel == 8 && displayInfo.screenWidth == 320 &&
               displayInfo.screenHeight == 200) {
        DirectRow(pixels, static_cast<uint16_t>(pos + viewState.screenTop), len, f);
    } else {
        BlitRow(pixels, static_cast<uint16_t>(pos + viewState.screenTop), len, f);
    }
    return 0;
}

void PlaneWritePixel(int16_t x, int16_t y, uint8_t colour) {
    uint16_t offset = static_cast<uint16_t>(BiosDataByte(BiosTextColumns) * y + (x >> 3));
    PortWrite(GraphicsIndex, BitMaskRegister);
    PortWrite(GraphicsData, static_cast<uint8_t>(0x80 >> (x & 7)));
    VideoMemoryRead(offset);
    VideoMemoryWrite(offset, 0);
    PortWrite(SequencerIndex, MapMaskRegister);
    PortWrite(SequencerData, colour);
    VideoMemoryWrite(offset, 0xFF);
    PortWrite(SequencerIndex, MapMaskRegister);
    PortWrite(SequencerData, 0x0F);
    PortWrite(GraphicsIndex, BitMaskRegister);
    PortWrite(GraphicsData, 0xFF);
}
