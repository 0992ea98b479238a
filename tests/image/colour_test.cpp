// Reduction of decoded rows to what the display shows: the two-colour threshold, the
// choice of the 16 reference colours, the nearest-colour map and its once-per-load rule.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "image/colour.h"
#include "tests/image/colour_images.h"
#include "load/load.h"
#include "image/video_mode.h"
#include "platform/testing.h"
#include "tests/support.h"

namespace {

using colourtest::NearestByTolerance;
using colourtest::Packed;

class ColourTest : public MachineTest {
protected:
    void SetDepths(int16_t imageBits, int16_t displayBits) {
        imageInfo.bitsPerPixel = imageBits;
        displayInfo.bitsPerPixel = displayBits;
    }
    // Sampled entries 0, 16, ..., 240 get distinct colours, the others greys; with
    // blackSamples > 0 the first that many samples are black.
    void FillSampledPalette(int blackSamples) {
        for (int i = 0; i < 256; ++i) {
            uint8_t v = static_cast<uint8_t>(i / 4);
            palette[i] = PaletteEntry{v, v, v};
        }
        for (int i = 0; i < 16; ++i) {
            palette[16 * i] = i < blackSamples
                                  ? PaletteEntry{0, 0, 0}
                                  : PaletteEntry{static_cast<uint8_t>(4 * i), static_cast<uint8_t>(63 - 3 * i),
                                                 static_cast<uint8_t>((17 * i) % 64)};
        }
    }
};

TEST_F(ColourTest, TwoColourThresholdByPaletteColour) {
    struct Case {
        PaletteEntry colour;
        uint8_t want;
    };
    // White needs red of 4 or more and either green of 20 or blue of 12 (6-bit units).
    const Case cases[] = {
        {{3, 63, 63}, 0}, {{4, 20, 0}, 1},  {{4, 19, 11}, 0}, {{4, 0, 12}, 1},
        {{4, 19, 12}, 1}, {{63, 19, 11}, 0}, {{0, 0, 0}, 0},   {{63, 63, 63}, 1},
    };
    SetDepths(8, 1);
    // High indices too: pixel values are unsigned.
    std::vector<uint8_t> row;
    for (size_t i = 0; i < std::size(cases); ++i) {
        uint8_t index = static_cast<uint8_t>(i % 2 ? 255 - i : i);
        palette[index] = cases[i].colour;
        row.push_back(index);
    }
    EXPECT_EQ(ReduceRowColours(row.data(), static_cast<int16_t>(row.size())), 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const PaletteEntry& c = cases[i].colour;
        EXPECT_EQ(row[i], cases[i].want) << "colour (" << int(c.red) << ", " << int(c.green) << ", "
                                         << int(c.blue) << ")";
    }
    EXPECT_EQ(colourMapBuilt, 0) << "the threshold needs no map";
}

TEST_F(ColourTest, DepthPairsThatKeepTheirValues) {
    enum Kind { Same, Threshold, Mapped };
    struct Case {
        int16_t image, display;
        Kind kind;
    };
    const Case cases[] = {
        {1, 1, Same},      {1, 4, Same},      {1, 8, Same},   {1, 2, Same},
        {4, 4, Same},      {3, 4, Same},      {8, 8, Same},   {7, 8, Same},
        {4, 8, Same},      {8, 2, Same},      {4, 2, Same},   {2, 2, Same},
        {2, 1, Threshold}, {4, 1, Threshold}, {8, 1, Threshold},
        {2, 4, Mapped},    {5, 4, Mapped},    {8, 4, Mapped},
    };
    for (const Case& c : cases) {
        ResetMachine();
        FillSampledPalette(0);
        palette[1] = PaletteEntry{40, 40, 40};   // maps to a sample, thresholds to white
        palette[3] = PaletteEntry{60, 0, 0};     // maps to a sample, thresholds to black
        const std::array<uint8_t, 4> original = {1, 3, 1, 0};
        std::array<uint8_t, 4> row = original;
        std::array<PaletteEntry, 256> before;
        std::copy(std::begin(palette), std::end(palette), before.begin());
        SetDepths(c.image, c.display);
        ReduceRowColours(row.data(), static_cast<int16_t>(row.size()));
        std::array<uint8_t, 4> want = original;
        if (c.kind == Threshold) want = {1, 0, 1, 0};
        if (c.kind == Mapped) {
            PaletteEntry samples[16];   // no sample is black: every 16th entry is a reference
            for (int m = 0; m < 16; ++m) samples[m] = before[16 * m];
            for (size_t i = 0; i < want.size(); ++i) want[i] = NearestByTolerance(samples, before[original[i]]);
        }
        EXPECT_EQ(row, want) << "image " << c.image << " bits, display " << c.display << " bits";
        EXPECT_EQ(colourMapBuilt, c.kind == Mapped ? 1 : 0) << "image " << c.image << ", display " << c.display;
        if (c.kind != Same) {
            EXPECT_NE(want, original) << "the case would not show a change";
        }
    }
}

TEST_F(ColourTest, CountOfZeroOrLessLeavesTheRow) {
    SetDepths(8, 1);
    palette[7] = PaletteEntry{63, 63, 63};
    uint8_t row[2] = {7, 7};
    ReduceRowColours(row, 0);
    ReduceRowColours(row, -5);
    EXPECT_EQ(row[0], 7);
    EXPECT_EQ(row[1], 7);
}

TEST_F(ColourTest, ElevenBlackSamplesTakeTheFirstSixteenEntries) {
    for (int blacks : {10, 11, 15}) {
        ResetMachine();
        FillSampledPalette(blacks);
        std::array<PaletteEntry, 256> before;
        std::copy(std::begin(palette), std::end(palette), before.begin());
        ProgramPalette(256);
        SetDepths(8, 4);
        BuildColourMap();
        for (int i = 0; i < 16; ++i) {
            const PaletteEntry& want = blacks > 10 ? before[i] : before[16 * i];
            EXPECT_EQ(Packed(referenceColours[i]), Packed(want)) << blacks << " blacks, reference " << i;
            EXPECT_EQ(Packed(palette[i]), Packed(want)) << "palette entry " << i << " holds reference " << i;
            EXPECT_EQ(DacColour(i), Packed(want)) << "DAC " << i;
        }
        for (int i = 16; i < 256; ++i) {
            ASSERT_EQ(Packed(palette[i]), Packed(before[i])) << "palette entry " << i << " stays";
            ASSERT_EQ(DacColour(i), Packed(before[i])) << "DAC " << i << " stays";
        }
        // Every image colour goes to the nearest reference by the tolerance search.
        for (int k = 0; k < 256; ++k) {
            ASSERT_EQ(colourMap[k], NearestByTolerance(referenceColours, before[k]))
                << blacks << " blacks, colour " << k;
        }
    }
}

TEST_F(ColourTest, FirstSixteenDistinctMapToThemselvesAndFifteenToItsNearest) {
    // Entry 0 is not black, the 15 other samples are: the first 16 entries are the references.
    for (int i = 0; i < 16; ++i) {
        palette[i] = PaletteEntry{static_cast<uint8_t>(4 * i + 1), static_cast<uint8_t>(60 - 4 * i),
                                  static_cast<uint8_t>(i % 2 ? 50 : 10)};
    }
    palette[15] = PaletteEntry{30, 31, 48};   // nearest is entry 7 (29, 32, 50): largest difference 2
    palette[200] = PaletteEntry{5, 56, 50};   // entry 1 exactly
    SetDepths(8, 4);
    BuildColourMap();
    for (int k = 0; k < 15; ++k) EXPECT_EQ(colourMap[k], k);
    EXPECT_EQ(colourMap[15], 7) << "reference 15 is shown but never chosen";
    EXPECT_EQ(colourMap[200], 1);
    EXPECT_EQ(Packed(palette[15]), Packed(PaletteEntry{30, 31, 48})) << "reference 15 is still displayed";
}

TEST_F(ColourTest, NearestIsByLargestComponentAndTiesGoToTheLowerReference) {
    FillSampledPalette(0);
    palette[16] = PaletteEntry{20, 20, 20};    // reference 1
    palette[32] = PaletteEntry{26, 20, 20};    // reference 2
    palette[48] = PaletteEntry{20, 20, 26};    // reference 3
    palette[64] = PaletteEntry{40, 40, 40};    // reference 4
    palette[80] = PaletteEntry{47, 43, 43};    // reference 5
    palette[240] = PaletteEntry{23, 20, 23};   // reference 15
    palette[1] = PaletteEntry{23, 20, 20};     // 3 from references 1 and 2: the lower wins
    palette[2] = PaletteEntry{23, 20, 23};     // 3 from references 1, 2 and 3 (and 0 from 15)
    palette[3] = PaletteEntry{43, 43, 43};     // 4: (3, 3, 3); 5: (4, 0, 0), nearer by sum or length
    palette[4] = PaletteEntry{46, 42, 42};     // 4: 6 at most; 5: 1 at most
    palette[9] = palette[240];
    SetDepths(8, 4);
    BuildColourMap();
    EXPECT_EQ(colourMap[1], 1);
    EXPECT_EQ(colourMap[2], 1);
    EXPECT_EQ(colourMap[3], 4);
    EXPECT_EQ(colourMap[4], 5);
    EXPECT_EQ(colourMap[9], 1) << "an exact match with reference 15 still goes to 0..14";
}

TEST_F(ColourTest, MapIsBuiltOncePerLoadFromTheFirstRowsPalette) {
    FillSampledPalette(0);
    SetDepths(8, 4);
    uint8_t first[3] = {16, 32, 255};
    ReduceRowColours(first, 3);
    EXPECT_EQ(colourMapBuilt, 1);
    EXPECT_EQ(first[0], 1);
    EXPECT_EQ(first[1], 2);
    std::array<uint8_t, 256> map;
    std::copy(std::begin(colourMap), std::end(colourMap), map.begin());
    std::array<PaletteEntry, 16> shown;
    std::copy(palette, palette + 16, shown.begin());

    // A changed palette later in the same load changes nothing: no second build.
    for (int i = 0; i < 256; ++i) palette[i] = PaletteEntry{63, 0, 0};
    palette[0] = PaletteEntry{0, 0, 1};
    uint8_t second[3] = {16, 32, 255};
    ReduceRowColours(second, 3);
    EXPECT_EQ(second[0], 1);
    EXPECT_EQ(second[1], 2);
    EXPECT_EQ(second[2], first[2]);
    EXPECT_TRUE(std::equal(map.begin(), map.end(), colourMap));
    EXPECT_EQ(Packed(palette[1]), Packed(PaletteEntry{63, 0, 0})) << "palette not rewritten a second time";
    for (int i = 0; i < 16; ++i) EXPECT_EQ(DacColour(i), Packed(shown[i])) << "DAC " << i;

    // The next load starts from a cleared flag and builds again from its palette.
    colourMapBuilt = 0;
    uint8_t third[1] = {16};
    ReduceRowColours(third, 1);
    EXPECT_EQ(colourMapBuilt, 1);
    EXPECT_EQ(Packed(referenceColours[0]), Packed(PaletteEntry{0, 0, 1}));
    EXPECT_EQ(third[0], 1);   // reference 1 is now (63, 0, 0) like colour 16
}

TEST_F(ColourTest, TwoBitImageMapsOnlyItsFourColours) {
    FillSampledPalette(0);
    for (int k = 0; k < 256; ++k) colourMap[k] = 0xEE;
    SetDepths(2, 4);
    uint8_t row[4] = {0, 1, 2, 3};
    ReduceRowColours(row, 4);
    for (int k = 0; k < 4; ++k) EXPECT_NE(colourMap[k], 0xEE) << "colour " << k;
    for (int k = 4; k < 256; ++k) ASSERT_EQ(colourMap[k], 0xEE) << "colour " << k << " is not the image's";
}

}  // namespace
