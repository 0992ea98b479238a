// The packed forms of a row for the image blit: one bit per pixel, four planes, two planes.
#include <gtest/gtest.h>

#include <vector>

#include "view/output.h"

namespace {

TEST(PackRowMono, LeftmostPixelInTheHighBitAndTheTailCleared) {
    const uint8_t pixels[10] = {1, 0, 0, 0, 0, 0, 0, 1, 1, 0};
    uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    PackRowMono(out, pixels, 10);
    EXPECT_EQ(out[0], 0x81);
    EXPECT_EQ(out[1], 0x80);
    EXPECT_EQ(out[2], 0xAA);   // ceil(10 / 8) bytes, no more

    // Any non-zero value is a set bit.
    const uint8_t values[8] = {0, 255, 2, 0, 0, 0, 0, 7};
    PackRowMono(out, values, 8);
    EXPECT_EQ(out[0], 0x61);

    out[0] = 0xFF;
    PackRowMono(out, pixels, 0);
    EXPECT_EQ(out[0], 0);   // cleared even when no pixel is packed
}

TEST(PackRowPlanes, EachPlaneRowHoldsOneBitOfEveryPixel) {
    const uint8_t pixels[8] = {1, 2, 4, 8, 0, 0, 0, 15};
    uint8_t out[4] = {};
    PackRowPlanes(out, pixels, 4);
    EXPECT_EQ(out[0], 0x81);
    EXPECT_EQ(out[1], 0x41);
    EXPECT_EQ(out[2], 0x21);
    EXPECT_EQ(out[3], 0x11);
}

TEST(PackRowPlanes, PlanesFollowEachOtherAndOnlyTheLowFourBitsCount) {
    // 12 pixels: two groups, so each plane row is 2 bytes; the last group has 4 pixels.
    std::vector<uint8_t> pixels = {5, 5, 5, 5, 5, 5, 5, 5, 0x13, 0, 0, 0x1F, 9, 9, 9, 9};
    uint8_t out[8];
    PackRowPlanes(out, pixels.data(), 8, 12);
    // 5 is planes 0 and 2; 13h counts as 3 (planes 0, 1); 1Fh as 15; the pixels after
    // the 12th are not read and count as 0.
    const uint8_t want[8] = {0xFF, 0x90, 0x00, 0x90, 0xFF, 0x10, 0x00, 0x10};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], want[i]) << "byte " << i;

    // Without a count the whole last group is read.
    PackRowPlanes(out, pixels.data(), 8);
    const uint8_t full[8] = {0xFF, 0x9F, 0x00, 0x90, 0xFF, 0x10, 0x00, 0x1F};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], full[i]) << "byte " << i;
}

TEST(PackRowTwoPlanes, FourColourRowsGiveTwoPlaneRows) {
    const uint8_t pixels[10] = {1, 2, 3, 0, 0, 0, 0, 3, 2, 1};
    uint8_t out[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(PackRowTwoPlanes(out, pixels, 10), 4);
    EXPECT_EQ(out[0], 0xA1);   // plane 0: pixels 0, 2, 7 then 9
    EXPECT_EQ(out[1], 0x40);
    EXPECT_EQ(out[2], 0x61);   // plane 1: pixels 1, 2, 7 then 8
    EXPECT_EQ(out[3], 0x80);
    EXPECT_EQ(out[4], 0xAA);
}

}  // namespace
