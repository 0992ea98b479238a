// Three-byte pixels in the other order, by the shuffles and by the byte loop: every
// length around the 5-pixel steps, into another row and in place, nothing written past
// the last pixel.
#include <gtest/gtest.h>

#include <vector>

#include "image/byte_order.h"

namespace {

TEST(ByteOrder, SwapsTheOuterBytesOfEveryPixelAndNothingElse) {
    const bool processorDefault = swapWithShuffles;
    for (int shuffles : {1, 0}) {
        swapWithShuffles = shuffles && processorDefault;
        for (int32_t count : {0, 1, 4, 5, 6, 7, 10, 11, 12, 16, 1920}) {
            for (int inPlace : {0, 1}) {
                SCOPED_TRACE(testing::Message() << "shuffles " << shuffles << ", " << count << " pixels"
                                                << (inPlace ? ", in place" : ""));
                // Distinct bytes, and a guard past the row that must stay as it is.
                std::vector<uint8_t> from(3 * count + 16), to(3 * count + 16, 0xEE);
                for (size_t i = 0; i < from.size(); i++) from[i] = static_cast<uint8_t>(i * 37 + 11);
                std::vector<uint8_t> original = from;
                uint8_t* target = inPlace ? from.data() : to.data();
                SwapOuterBytes(from.data(), target, count);
                for (int32_t p = 0; p < count; p++) {
                    ASSERT_EQ(target[3 * p], original[3 * p + 2]) << p;
                    ASSERT_EQ(target[3 * p + 1], original[3 * p + 1]) << p;
                    ASSERT_EQ(target[3 * p + 2], original[3 * p]) << p;
                }
                for (size_t i = 3 * count; i < from.size(); i++)
                    ASSERT_EQ(target[i], inPlace ? original[i] : 0xEE) << "byte " << i << " past the row";
            }
        }
    }
    swapWithShuffles = processorDefault;
}

}  // namespace
