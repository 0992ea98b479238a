// The progress picture: each finished row drawn at its own screen row while loading.
#include "image/progress.h"

#include "image/image.h"
#include "image/row_packing.h"
#include "image/video_mode.h"
#include "platform/graph.h"

int16_t ShowProgressRow(uint8_t* rowImage, int16_t x, int16_t y, uint16_t count) {
    return ShowProgressPixels(rowImage, x, y, count, imageInfo.width);
}

int16_t ShowProgressPixels(uint8_t* rowImage, int16_t x, int16_t y, uint16_t count, int16_t imageWidth) {
    if (loadOffScreen) return 0;
    uint16_t screenWidth = static_cast<uint16_t>(displayInfo.screenWidth);
    if (count > screenWidth) count = screenWidth;
    // Rows below the screen are not drawn; the load driver shows its progress line instead.
    if (static_cast<uint16_t>(y) > static_cast<uint16_t>(displayInfo.screenHeight - 1)) return 0;

    int16_t shown = displayInfo.screenWidth < imageWidth ? displayInfo.screenWidth : imageWidth;
    uint16_t width = RowImageWidth(static_cast<uint16_t>(shown));
    // The blit's header: 16-bit width, 16-bit height of 1.
    packedRow[0] = static_cast<uint8_t>(width);
    packedRow[1] = static_cast<uint8_t>(width >> 8);
    packedRow[2] = 1;
    packedRow[3] = 0;

    const uint8_t* pixels = rowImage + 4;
    const uint8_t* image = rowImage;
    switch (displayInfo.bitsPerPixel) {
    case 1:
        PackRowMono(packedRow + 4, pixels, count);
        image = packedRow;
        break;
    case 2:
        // The four-colour mode takes two plane rows, like the view's row output.
        PackRowTwoPlanes(packedRow + 4, pixels, count);
        image = packedRow;
        break;
    case 4:
        // Four plane rows of ceil(count / 8) bytes each; pixels past count are not read.
        PackRowPlanes(packedRow + 4, pixels, static_cast<uint16_t>(((count * 4 + 31) & ~31) / 8), count);
        image = packedRow;
        break;
    default:
        // 256 colours and direct colour take the bytes as they are, with the caller's header.
        break;
    }
    _putimage(x, y, image, _GPSET);
    _grstatus();   // a refused blit leaves the screen as it was; loading goes on
    return 0;
}
