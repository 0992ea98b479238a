// The unpacking of 1-, 2- and 4-bit pixels that bitmap and PCX rows share: every count
// of bytes through each loop's whole turns and its tail, against the pixels taken bit by
// bit, and nothing written past the row.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "decode/unpack.h"

namespace {

TEST(UnpackTest, EveryCountGivesThePixelsBitByBitAndStopsAtTheRowsEnd) {
    struct Case {
        int bits;
        void (*unpack)(const uint8_t* source, uint32_t count, uint8_t* pixels);
    };
    const Case cases[] = {{1, UnpackBits}, {2, UnpackCrumbs}, {4, UnpackNibbles}};
    std::mt19937 random(7);
    for (const Case& c : cases) {
        int perByte = 8 / c.bits;
        for (uint32_t count = 0; count <= 21; ++count) {
            SCOPED_TRACE(testing::Message() << c.bits << " bits, " << count << " bytes");
            std::vector<uint8_t> source(count);
            for (uint8_t& byte : source) byte = static_cast<uint8_t>(random());
            std::vector<uint8_t> expected;
            for (uint8_t byte : source) {
                for (int n = 0; n < perByte; ++n)
                    expected.push_back(static_cast<uint8_t>((byte >> (8 - c.bits * (n + 1))) & ((1 << c.bits) - 1)));
            }
            std::vector<uint8_t> pixels(count * perByte + 16, 0xEE);
            c.unpack(source.data(), count, pixels.data());
            EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + count * perByte), expected);
            EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + count * perByte, pixels.end()), std::vector<uint8_t>(16, 0xEE));
        }
    }
}

}  // namespace
