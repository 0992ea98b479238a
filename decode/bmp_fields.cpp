// True-colour bitmap pixels: 16 and 32 bits through bit-field masks, 24 bits as blue,
// green, red bytes; each component scaled to 8 bits, alpha put over black.
#include <array>
#include <bit>
#include <cstring>

#include "decode/bmp.h"
#include "image/byte_order.h"
#include "image/image.h"
#include "image/row_store.h"

namespace {

// Entry [w][v]: a component of w bits scaled to 8 as browsers scale it, v x 255 /
// (2^w - 1) rounded. Masks wider than 8 bits keep their top 8.
using ScaleTable = std::array<std::array<uint8_t, 256>, 9>;

constexpr ScaleTable MakeScaleTable() {
    ScaleTable table{};
    for (int w = 1; w <= 8; ++w) {
        int top = (1 << w) - 1;
        for (int v = 0; v <= top; ++v) table[w][v] = static_cast<uint8_t>((v * 255 + top / 2) / top);
    }
    return table;
}

constexpr ScaleTable Scale = MakeScaleTable();

uint32_t PixelAt(const uint8_t* bytes, uint16_t bits) {
    if (bits == 16) return static_cast<uint32_t>(bytes[0] | bytes[1] << 8);
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// The component c of a pixel, scaled to 8 bits; 0 for a component without a mask.
inline uint8_t Component(uint32_t pixel, int c) {
    uint8_t width = bmpState.widths[c];
    uint32_t value = (pixel >> bmpState.shifts[c]) & ((1u << width) - 1);
    return Scale[width][value];
}

// The colour put over black: c x a / 255, rounded.
inline uint8_t OverBlack(uint8_t colour, uint8_t alpha) { return static_cast<uint8_t>((colour * alpha + 127) / 255); }

bool PlainMasks() {
    const BmpHeader& h = bmpState.header;
    return h.masks[0] == 0xFF0000 && h.masks[1] == 0x00FF00 && h.masks[2] == 0x0000FF && !bmpState.alphaUsed;
}

}  // namespace

void PrepareBmpBitFields() {
    for (int c = 0; c < 4; ++c) {
        uint32_t mask = bmpState.header.masks[c];
        if (mask == 0) continue;
        int shift = std::countr_zero(mask);
        int width = 32 - std::countl_zero(mask) - shift;
        if (width > 8) {
            shift += width - 8;
            width = 8;
        }
        bmpState.shifts[c] = static_cast<uint8_t>(shift);
        bmpState.widths[c] = static_cast<uint8_t>(width);
    }
}

void ConvertBmpTrueColour(const uint8_t* source, uint8_t* target, int16_t count) {
    uint16_t bits = bmpState.header.bits;
    if (bits == 24) {
        SwapOuterBytes(source, target, count);
        return;
    }
    if (bits == 32 && PlainMasks()) {
        uint16_t step = bits / 8;
        for (int16_t i = 0; i < count; ++i, source += step, target += 3) {
            target[0] = source[2];
            target[1] = source[1];
            target[2] = source[0];
        }
        return;
    }
    uint16_t step = bits / 8;
    if (!bmpState.alphaUsed) {
        for (int16_t i = 0; i < count; ++i, source += step, target += 3) {
            uint32_t pixel = PixelAt(source, bits);
            target[0] = Component(pixel, 0);
            target[1] = Component(pixel, 1);
            target[2] = Component(pixel, 2);
        }
        return;
    }
    for (int16_t i = 0; i < count; ++i, source += step, target += 3) {
        uint32_t pixel = PixelAt(source, bits);
        uint8_t alpha = Component(pixel, 3);
        target[0] = OverBlack(Component(pixel, 0), alpha);
        target[1] = OverBlack(Component(pixel, 1), alpha);
        target[2] = OverBlack(Component(pixel, 2), alpha);
    }
}
