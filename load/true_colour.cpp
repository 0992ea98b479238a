// Rows of true-colour images into display indices (a plain 6 x 6 x 6 cube until the
// colour choice is in place).
#include "load/true_colour.h"

#include <vector>

#include "load/load.h"
#include "load/progress.h"
#include "load/row_store.h"
#include "load/video_mode.h"

// Null until ResetTrueColour points it into trueColourStorage, which owns the bytes.
uint8_t* trueColourRow = nullptr;
uint16_t trueColourPass = 0;

namespace {
std::vector<uint8_t> trueColourStorage;
}

int16_t IsTrueColourImage() {
    int16_t bits = imageInfo.bitsPerPixel;
    return bits == 16 || bits == 24 || bits == 32;
}

int16_t DeliverTrueColourRow(int16_t count) {
    if (trueColourPass == 1) return 1;
    uint8_t* pixels = rowBuffer + RowImageHeader;
    for (int16_t i = 0; i < count; ++i) {
        const uint8_t* rgb = trueColourRow + 3 * i;
        // Integer division scales 0 to 255 down to levels 0 to 5, so indices end at 215: 255, 128,
        // 0 gives 5 * 36 + 3 * 6 + 0 = 198.
        pixels[i] = static_cast<uint8_t>((rgb[0] * 6 / 256) * 36 + (rgb[1] * 6 / 256) * 6 + rgb[2] * 6 / 256);
    }
    int16_t stored = StoreRow(pixels);
    // Drawn even when StoreRow failed; only the store's result is returned.
    ShowProgressRow(rowBuffer, 0, static_cast<int16_t>(imageInfo.currentRow), imageInfo.rowLength);
    return stored;
}

void ResetTrueColour() {
    trueColourPass = 0;
    trueColourStorage.assign(3 * (32767 + 64), 0);
    // Taken after assign, which may move the storage.
    trueColourRow = trueColourStorage.data();
}
