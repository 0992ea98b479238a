// Rows into the pixels of the direct-colour modes: 3 bytes blue, green, red, or one
// 16-bit value of 5-6-5 or 5-5-5 fields, low byte first.
#include "image/direct_colour.h"

#include <cstring>

#include "image/byte_order.h"
#include "image/image.h"
#include "image/row_store.h"
#include "image/video_mode.h"

namespace {

// The error each pixel of the row below receives, red, green and blue, two pixels of
// room at either end; swapped with the current row's at the end of each row.
int16_t errorRows[2][3 * (MaxImageWidth + 4)];
int16_t* errorsHere = errorRows[0];
int16_t* errorsBelow = errorRows[1];
// The entries of each row that may hold an error: those of the widest row diffused
// since the rows were last cleared (the rest were never written).
uint32_t errorsUsed = 0;

// A 4 x 4 ordered pattern, 0 to 15.
const uint8_t Pattern[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
uint16_t directRow = 0;

int32_t Clamp(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

void PutValue(uint8_t* out, uint16_t value) {
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
}

uint8_t Widen6(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

// A field of `bits` bits back to 8, its top bits repeated below.
int32_t Widen(int32_t field, int32_t bits) { return (field << (8 - bits)) | (field >> (2 * bits - 8)); }

}  // namespace

void BeginDirectColour() {
    // The first row starts without a carried error; each later row clears the row below it.
    memset(errorRows[0], 0, sizeof(int16_t) * errorsUsed);
    memset(errorRows[1], 0, sizeof(int16_t) * errorsUsed);
    errorsUsed = 0;
    directRow = 0;
}

void PackDirectRow(const uint8_t* rgb, uint8_t* out, uint16_t count, int16_t diffusion) {
    int16_t bits = displayInfo.bitsPerPixel;
    if (bits == 24) {
        SwapOuterBytes(rgb, out, count);
        return;
    }
    const int32_t greenBits = bits == 16 ? 6 : 5;
    const int32_t sizes[3] = {5, greenBits, 5};
    const int32_t shifts[3] = {bits == 16 ? 11 : 10, 5, 0};
    if (count > MaxImageWidth) count = MaxImageWidth;
    if (diffusion) {
        memset(errorsBelow, 0, sizeof(int16_t) * 3 * (count + 4u));
        if (3 * (count + 4u) > errorsUsed) errorsUsed = 3 * (count + 4u);
    }
    const uint8_t* pattern = Pattern[directRow & 3];
    for (uint16_t i = 0; i < count; ++i, rgb += 3, out += 2) {
        uint16_t value = 0;
        for (int16_t c = 0; c < 3; ++c) {
            int32_t size = sizes[c];
            int32_t step = 1 << (8 - size);
            int32_t want;
            if (diffusion) want = Clamp(rgb[c] + errorsHere[3 * (i + 2) + c] / 16);
            else want = Clamp(rgb[c] + (pattern[i & 3] * step) / 16 - step / 2);
            int32_t field = want >> (8 - size);
            // The nearer of the two levels around the wanted value.
            if (field < (1 << size) - 1 && want - Widen(field, size) > Widen(field + 1, size) - want) ++field;
            value = static_cast<uint16_t>(value | (field << shifts[c]));
            if (!diffusion) continue;
            int32_t error = want - Widen(field, size);
            errorsHere[3 * (i + 3) + c] = static_cast<int16_t>(errorsHere[3 * (i + 3) + c] + error * 7);
            errorsBelow[3 * (i + 1) + c] = static_cast<int16_t>(errorsBelow[3 * (i + 1) + c] + error * 3);
            errorsBelow[3 * (i + 2) + c] = static_cast<int16_t>(errorsBelow[3 * (i + 2) + c] + error * 5);
            errorsBelow[3 * (i + 3) + c] = static_cast<int16_t>(errorsBelow[3 * (i + 3) + c] + error);
        }
        PutValue(out, value);
    }
    if (diffusion) {
        int16_t* swap = errorsHere;
        errorsHere = errorsBelow;
        errorsBelow = swap;
    }
    ++directRow;
}

void ExpandIndexedRow(uint8_t* row, uint16_t count) {
    int16_t bits = displayInfo.bitsPerPixel;
    // From the last pixel back, so that the wider pixels never overwrite an index not
    // yet read.
    for (uint16_t n = count; n > 0; --n) {
        const PaletteEntry& p = palette[row[n - 1]];
        uint8_t red = Widen6(p.red), green = Widen6(p.green), blue = Widen6(p.blue);
        if (bits == 24) {
            uint8_t* out = row + 3 * (n - 1);
            out[0] = blue;
            out[1] = green;
            out[2] = red;
        } else if (bits == 16) {
            PutValue(row + 2 * (n - 1), static_cast<uint16_t>((red >> 3) << 11 | (green >> 2) << 5 | blue >> 3));
        } else {
            PutValue(row + 2 * (n - 1), static_cast<uint16_t>((red >> 3) << 10 | (green >> 3) << 5 | blue >> 3));
        }
    }
}
