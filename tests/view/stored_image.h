#pragma once
// An image put straight into the row store's memory block and shown in a mode, as a
// load leaves it, for in-process tests of the drawing and the command loop.
#include <gtest/gtest.h>

#include <cstring>

#include "load/load.h"
#include "image/row_store.h"
#include "image/video_mode.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "tests/support.h"
#include "view/view_state.h"

// Pixel (x, y) of the stored image holds (x + 3 y) mod 16 when `value` is negative,
// else `value`.
inline void StoreAndShow(uint16_t width, uint16_t height, int16_t mode = 18, int value = -1) {
    ASSERT_TRUE(ShowMode(mode));
    imageInfo.width = static_cast<int16_t>(width);
    imageInfo.height = static_cast<int16_t>(height);
    imageInfo.rowLength = width;
    imageInfo.bitsPerPixel = 4;
    rowStore.rowBytes = width;
    rowStore.storeSize = static_cast<uint32_t>(width) * height + StoreSignatureLength;
    rowStore.memoryBlock = DosAllocateMemory((rowStore.storeSize + 15) / 16);
    rowStore.readBuffer = static_cast<uint8_t*>(FarMalloc(ReadBufferSize));
    ASSERT_NE(rowStore.memoryBlock, nullptr);
    ASSERT_NE(rowStore.readBuffer, nullptr);
    uint8_t* pixels = rowStore.memoryBlock + StoreSignatureLength;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            pixels[y * width + x] = static_cast<uint8_t>(value >= 0 ? value : (x + 3 * y) & 15);
    ViewState& v = viewState;
    v.scrollStep = 25;
    v.imageWidth = width;
    v.imageHeight = height;
    v.scaledWidth = static_cast<int16_t>(width);
    v.scaledHeight = static_cast<int16_t>(height);
    v.viewWidth = static_cast<uint16_t>(displayInfo.screenWidth);
    v.viewHeight = static_cast<uint16_t>(displayInfo.screenHeight);
    LayoutAndRedraw(0);
}
