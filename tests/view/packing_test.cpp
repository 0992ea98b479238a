// The packed forms of a row for the image blit: one bit per pixel, four planes, two planes.
#include <gtest/gtest.h>

#include <random>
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

// Bit-by-bit packings to hold the word-wise packers against.
std::vector<uint8_t> PlainMono(const std::vector<uint8_t>& pixels, uint16_t n) {
    std::vector<uint8_t> out(n == 0 ? 1 : (n + 7) / 8, 0);
    for (uint16_t j = 0; j < n; ++j)
        if (pixels[j] != 0) out[j / 8] = static_cast<uint8_t>(out[j / 8] | 0x80 >> (j % 8));
    return out;
}

std::vector<uint8_t> PlainPlanes(const std::vector<uint8_t>& pixels, int planes, uint16_t q, uint16_t count) {
    std::vector<uint8_t> out(static_cast<size_t>(planes) * q, 0);
    for (uint32_t j = 0; j < 8u * q && j < count; ++j)
        for (int p = 0; p < planes; ++p)
            if (pixels[j] >> p & 1) out[p * q + j / 8] = static_cast<uint8_t>(out[p * q + j / 8] | 0x80 >> (j % 8));
    return out;
}

// Every row length the screens have, with pixels of any value, mostly-zero pixels
// (runs of set and clear bits), and different bytes past the row's end that must not
// show; the bytes after the packed row stay as they were.
TEST(PackRows, WordWisePackersMatchBitByBitPackingForEveryLength) {
    std::mt19937 random(4);
    constexpr uint8_t Guard = 0xC3;
    const bool processorDefault = packWideVectors;
    for (int kind = 0; kind < 4; ++kind) {
        packWideVectors = kind < 2 && processorDefault;   // kinds 2 and 3: the 16-pixel steps
        for (uint16_t n = 0; n <= 720; ++n) {
            uint16_t groups = static_cast<uint16_t>((n + 7) / 8);
            std::vector<uint8_t> pixels(8u * groups + 16);
            for (uint8_t& b : pixels)
                b = static_cast<uint8_t>(kind % 2 == 0 ? random() : (random() % 4 == 0 ? random() % 16 : 0));
            std::vector<uint8_t> tail = pixels;
            for (size_t j = n; j < tail.size(); ++j) tail[j] = static_cast<uint8_t>(~tail[j]);
            SCOPED_TRACE(testing::Message() << "n " << n << " kind " << kind);

            for (const std::vector<uint8_t>* source : {&pixels, &tail}) {
                std::vector<uint8_t> out(400, Guard);
                PackRowMono(out.data(), source->data(), n);
                std::vector<uint8_t> want = PlainMono(pixels, n);
                ASSERT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + want.size()), want);
                ASSERT_EQ(out[want.size()], Guard);

                out.assign(400, Guard);
                EXPECT_EQ(PackRowTwoPlanes(out.data(), source->data(), n), 2 * groups);
                want = PlainPlanes(pixels, 2, groups, n);
                ASSERT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + want.size()), want);
                ASSERT_EQ(out[want.size()], Guard);

                out.assign(400, Guard);
                PackRowPlanes(out.data(), source->data(), static_cast<uint16_t>(4 * groups), n);
                want = PlainPlanes(pixels, 4, groups, n);
                ASSERT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + want.size()), want);
                ASSERT_EQ(out[want.size()], Guard);
            }

            // Without a count every pixel of the last group is read; a count that ends
            // in an earlier group leaves the later groups 0.
            std::vector<uint8_t> out(400, Guard);
            PackRowPlanes(out.data(), tail.data(), static_cast<uint16_t>(4 * groups));
            std::vector<uint8_t> want = PlainPlanes(tail, 4, groups, 0xFFFF);
            ASSERT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + want.size()), want);
            uint16_t shorter = static_cast<uint16_t>(n / 2);
            out.assign(400, Guard);
            PackRowPlanes(out.data(), pixels.data(), static_cast<uint16_t>(4 * groups), shorter);
            want = PlainPlanes(pixels, 4, groups, shorter);
            ASSERT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + want.size()), want);
        }
    }
    packWideVectors = processorDefault;
}

}  // namespace
