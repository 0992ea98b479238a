#include "view/output.h"

#include <cstring>

#include "load/video_mode.h"
#include "platform/bios.h"
#include "platform/graph.h"
#include "view/view_state.h"

uint8_t packedRow[4 + PackedRowBytes];

namespace {

// EGA/VGA registers of the plane write.
constexpr uint16_t SequencerIndex = 0x3C4, SequencerData = 0x3C5;
constexpr uint16_t GraphicsIndex = 0x3CE, GraphicsData = 0x3CF;
constexpr uint8_t MapMaskRegister = 2, BitMaskRegister = 8;
constexpr uint16_t BiosTextColumns = 0x4A;   // equals the bytes per scan line

// Byte p of entry v is bit p of v: the four plane bits of one pixel, one per byte.
constexpr uint32_t PlaneBits(uint32_t v) {
    return (v & 1) | ((v >> 1) & 1) << 8 | ((v >> 2) & 1) << 16 | ((v >> 3) & 1) << 24;
}
constexpr uint32_t planeTable[16] = {
    PlaneBits(0),  PlaneBits(1),  PlaneBits(2),  PlaneBits(3),
    PlaneBits(4),  PlaneBits(5),  PlaneBits(6),  PlaneBits(7),
    PlaneBits(8),  PlaneBits(9),  PlaneBits(10), PlaneBits(11),
    PlaneBits(12), PlaneBits(13), PlaneBits(14), PlaneBits(15),
};

// The plane bytes of 8 pixels (fewer at the row's end count as 0): byte p of the
// result holds bit p of each pixel, leftmost pixel in bit 7.
inline uint32_t GroupPlanes(const uint8_t* pixels, int count) {
    uint32_t sum = 0;
    if (count >= 8) {
        for (int k = 0; k < 8; ++k) sum |= planeTable[pixels[k] & 15] << (7 - k);
    } else {
        for (int k = 0; k < count; ++k) sum |= planeTable[pixels[k] & 15] << (7 - k);
    }
    return sum;
}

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
    if (len > width) len = width;
    uint16_t copies = CopiesOfRow(f);
    for (uint16_t c = 0; c < copies; ++c) {
        uint16_t y = static_cast<uint16_t>(pos + c);
        if (y >= height) break;
        VideoMemoryCopy(static_cast<uint16_t>(y * width), pixels, len);
    }
}

void BlitRow(uint8_t* pixels, uint16_t pos, uint16_t len, uint16_t f) {
    uint16_t height = static_cast<uint16_t>(displayInfo.screenHeight);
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
        width = static_cast<uint16_t>(len * 8);
        break;
    }
    uint8_t saved[4];
    memcpy(saved, data - 4, 4);
    WriteRowHeader(data, width);
    uint16_t copies = CopiesOfRow(f);
    for (uint16_t c = 0; c < copies; ++c) {
        uint16_t y = static_cast<uint16_t>(pos + c);
        if (y >= height) break;
        _putimage(0, static_cast<int16_t>(y), data - 4, _GPSET);
    }
    memcpy(data - 4, saved, 4);
}

void PlaneWriteColumn(const uint8_t* pixels, int16_t x, uint16_t len) {
    uint16_t bytesPerLine = BiosDataByte(BiosTextColumns);
    uint16_t offset = static_cast<uint16_t>(x >> 3);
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

void PixelColumn(const uint8_t* pixels, int16_t x, uint16_t len) {
    int16_t colour = -1;
    for (uint16_t y = 0; y < len; ++y) {
        if (pixels[y] != colour) {
            colour = pixels[y];
            _setcolor(colour);
        }
        _setpixel(x, static_cast<int16_t>(y));
    }
}

void ColumnRow(const uint8_t* pixels, uint16_t pos, uint16_t len, uint16_t f, int16_t scaledHeight) {
    int32_t screenWidth = displayInfo.screenWidth;
    int32_t x;
    int32_t step;
    if (viewState.rotation == 1) {
        // Mirrored as N - 1 - pos: the view's first row is the rightmost column and
        // column 0 takes the view's last row.
        int32_t n = screenWidth < scaledHeight ? screenWidth : scaledHeight;
        x = n - 1 - static_cast<int32_t>(pos);
        step = -1;
    } else {
        x = pos;
        step = 1;
    }
    uint16_t screenHeight = static_cast<uint16_t>(displayInfo.screenHeight);
    if (len > screenHeight) len = screenHeight;
    int16_t planes = displayInfo.bitsPerPixel == 4 && displayInfo.videoMemory >= 128;
    uint16_t copies = CopiesOfRow(f);
    for (uint16_t c = 0; c < copies; ++c, x += step) {
        if (x < 0 || x >= screenWidth) break;
        if (planes)
            PlaneWriteColumn(pixels, static_cast<int16_t>(x), len);
        else
            PixelColumn(pixels, static_cast<int16_t>(x), len);
    }
}

}  // namespace

int16_t OutputRow(uint8_t* pixels, uint16_t pos, uint16_t len, uint16_t f, int16_t scaledHeight) {
    if (viewState.rotation & 1) {
        ColumnRow(pixels, pos, len, f, scaledHeight);
    } else if (displayInfo.bitsPerPixel == 8 && displayInfo.screenWidth == 320 &&
               displayInfo.screenHeight == 200) {
        DirectRow(pixels, pos, len, f);
    } else {
        BlitRow(pixels, pos, len, f);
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

void PackRowMono(uint8_t* destination, const uint8_t* source, uint16_t n) {
    destination[0] = 0;
    uint16_t whole = static_cast<uint16_t>(n / 8);
    for (uint16_t i = 0; i < whole; ++i, source += 8) {
        uint8_t byte = 0;
        for (int k = 0; k < 8; ++k) byte = static_cast<uint8_t>(byte | (source[k] != 0) << (7 - k));
        destination[i] = byte;
    }
    uint16_t rest = static_cast<uint16_t>(n & 7);
    if (rest) {
        uint8_t byte = 0;
        for (int k = 0; k < rest; ++k) byte = static_cast<uint8_t>(byte | (source[k] != 0) << (7 - k));
        destination[whole] = byte;
    }
}

void PackRowPlanes(uint8_t* destination, const uint8_t* source, uint16_t total, uint16_t count) {
    int16_t q = static_cast<int16_t>(total / 4);
    for (int16_t i = 0; i < q; ++i) {
        int32_t left = static_cast<int32_t>(count) - 8 * i;
        uint32_t sum = GroupPlanes(source + 8 * i, left < 8 ? static_cast<int>(left < 0 ? 0 : left) : 8);
        destination[i] = static_cast<uint8_t>(sum);
        destination[q + i] = static_cast<uint8_t>(sum >> 8);
        destination[2 * q + i] = static_cast<uint8_t>(sum >> 16);
        destination[3 * q + i] = static_cast<uint8_t>(sum >> 24);
    }
}

uint16_t PackRowTwoPlanes(uint8_t* destination, const uint8_t* source, uint16_t n) {
    uint16_t q = static_cast<uint16_t>((n + 7) / 8);
    for (uint16_t i = 0; i < q; ++i) {
        int32_t left = static_cast<int32_t>(n) - 8 * i;
        uint32_t sum = GroupPlanes(source + 8 * i, left < 8 ? static_cast<int>(left) : 8);
        destination[i] = static_cast<uint8_t>(sum);
        destination[q + i] = static_cast<uint8_t>(sum >> 8);
    }
    return static_cast<uint16_t>(2 * q);
}
