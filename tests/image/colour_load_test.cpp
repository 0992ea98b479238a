// Colour reduction and the progress picture through whole loads on the emulated PC:
// what the screen and the DAC hold once LoadImage returns, before any redraw.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "image/colour.h"
#include "load/load.h"
#include "image/row_store.h"
#include "image/video_mode.h"
#include "platform/graph.h"
#include "platform/testing.h"
#include "tests/image/colour_images.h"
#include "tests/support.h"

extern const uint8_t font8x16[256 * 16];

namespace {

using namespace colourtest;

// 256 distinct colours; no sampled entry is black, so every 16th entry is a reference.
std::vector<PaletteEntry> RainbowPalette() {
    std::vector<PaletteEntry> colours(256);
    for (int i = 0; i < 256; ++i) {
        colours[i] = PaletteEntry{static_cast<uint8_t>((i * 5 + 3) % 64), static_cast<uint8_t>((i * 11 + 7) % 64),
                                  static_cast<uint8_t>(63 - i / 4)};
    }
    return colours;
}

uint8_t Diagonal(int x, int y) { return static_cast<uint8_t>((x * 3 + y * 7 + x / 16) % 256); }

class ColourLoadTest : public MachineTest {
protected:
    int16_t Load(const std::string& image, int16_t mode = 0, int16_t forced = 0) {
        SetImagePaths(image, ScratchDir() + "/vwrtmp.$$$");
        if (forced) _setvideomode(mode);
        return LoadImage(mode, forced);
    }
};

TEST_F(ColourLoadTest, DeepImageInSixteenColoursShowsTheMapsColours) {
    std::vector<PaletteEntry> colours = RainbowPalette();
    std::string path = WriteScratchFile("rainbow.bmp", Bmp(8, 400, 300, colours, Diagonal));
    ASSERT_EQ(Load(path), LoadDone);
    ASSERT_EQ(displayInfo.currentMode, 18);

    std::array<PaletteEntry, 16> references = ReferencesOf(colours);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(DacColour(i), Packed(references[i])) << "DAC " << i;
        EXPECT_EQ(Packed(palette[i]), Packed(references[i])) << "palette entry " << i;
    }
    EXPECT_EQ(colourMapBuilt, 1);
    std::set<int> used;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 400; ++x) {
            int want = NearestByTolerance(references.data(), colours[Diagonal(x, y)]);
            ASSERT_EQ(ScreenPixelIndex(x, y), want) << "progress pixel (" << x << ", " << y << ")";
            used.insert(want);
        }
    }
    EXPECT_GE(used.size(), 10u) << "the picture should use most of the 15 colours";
    EXPECT_EQ(used.count(15), 0u);
    // The store holds the same display indices.
    for (uint16_t y : {0, 1, 150, 299}) {
        const uint8_t* row = FetchStoredRow(y);
        ASSERT_NE(row, nullptr);
        for (int x = 0; x < 400; ++x) {
            ASSERT_EQ(row[x], NearestByTolerance(references.data(), colours[Diagonal(x, y)])) << x << ", " << y;
        }
    }
}

TEST_F(ColourLoadTest, DeepImageInTwoColoursIsThresholded) {
    std::vector<PaletteEntry> colours = RainbowPalette();
    std::string path = WriteScratchFile("rainbow.bmp", Bmp(8, 400, 300, colours, Diagonal));
    ASSERT_EQ(Load(path, 17, 1), LoadDone);
    ASSERT_EQ(displayInfo.bitsPerPixel, 1);
    EXPECT_EQ(colourMapBuilt, 0);
    int white = 0;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 400; ++x) {
            int want = Threshold(colours[Diagonal(x, y)]) ? 1 : 0;
            white += want;
            ASSERT_EQ(ScreenPixelIndex(x, y), want) << "pixel (" << x << ", " << y << ")";
        }
    }
    EXPECT_GT(white, 0);
    EXPECT_LT(white, 400 * 300);
}

TEST_F(ColourLoadTest, EveryLoadBuildsItsOwnMap) {
    std::vector<PaletteEntry> first = RainbowPalette();
    std::string path = WriteScratchFile("reload.bmp", Bmp(8, 400, 300, first, Diagonal));
    ASSERT_EQ(Load(path), LoadDone);
    EXPECT_EQ(DacColour(3), Packed(first[48]));

    // The same file with other colours, loaded again in the same mode as a function key
    // would: the map and the display colours follow the new palette.
    std::vector<PaletteEntry> second(256);
    for (int i = 0; i < 256; ++i) second[i] = first[255 - i];
    std::vector<uint8_t> bytes = Bmp(8, 400, 300, second, Diagonal);
    FILE* file = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    ASSERT_EQ(Load(path, 18, 1), LoadDone);
    std::array<PaletteEntry, 16> references = ReferencesOf(second);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(DacColour(i), Packed(references[i])) << "DAC " << i;
    for (int x = 0; x < 400; ++x) {
        ASSERT_EQ(ScreenPixelIndex(x, 10), NearestByTolerance(references.data(), second[Diagonal(x, 10)]));
    }
}

// The text the load driver writes at the top left, in colour 1 on colour 0.
void ExpectTextAtTopLeft(const std::string& text) {
    for (size_t c = 0; c < text.size(); ++c) {
        const uint8_t* glyph = font8x16 + 16 * static_cast<uint8_t>(text[c]);
        for (int line = 0; line < 16; ++line) {
            for (int x = 0; x < 8; ++x) {
                int want = glyph[line] & (0x80 >> x) ? 1 : 0;
                ASSERT_EQ(ScreenPixelIndex(static_cast<int>(8 * c) + x, line), want)
                    << "character " << c << " of \"" << text << "\", line " << line;
            }
        }
    }
}

TEST_F(ColourLoadTest, TallImageShowsItsFirstScreenfulAndTheProgressLine) {
    std::vector<PaletteEntry> colours(16);
    for (int i = 0; i < 16; ++i) {
        colours[i] = PaletteEntry{static_cast<uint8_t>(10 + 3 * i), static_cast<uint8_t>(40 - 2 * i),
                                  static_cast<uint8_t>(5 + i)};
    }
    auto pixel = [](int x, int y) { return static_cast<uint8_t>((x / 10 + y / 10) % 16); };
    std::string path = WriteScratchFile("tall.bmp", Bmp(4, 200, 1000, colours, pixel));
    ASSERT_EQ(Load(path), LoadDone);
    ASSERT_EQ(displayInfo.currentMode, 18);
    // Rows 0 to 479 were drawn as they came; the text line covers the top 16.
    for (int y = 16; y < 480; ++y) {
        for (int x = 0; x < 200; ++x) ASSERT_EQ(ScreenPixelIndex(x, y), pixel(x, y)) << x << ", " << y;
    }
    // The last update names the last row the driver saw before the decoder finished.
    char text[64];
    snprintf(text, sizeof text, "Loading line # %d of %d", 975, 1000);
    ExpectTextAtTopLeft(text);
    // Entries 0 and 1 show black and white for the text; the others keep the image's.
    EXPECT_EQ(DacColour(0), 0u);
    EXPECT_EQ(DacColour(1), 0x3F3F3Fu);
    for (int i = 2; i < 16; ++i) EXPECT_EQ(DacColour(i), Packed(colours[i])) << "DAC " << i;
}

TEST_F(ColourLoadTest, ImageAsTallAsTheScreenShowsNoProgressLine) {
    std::vector<PaletteEntry> colours(16, PaletteEntry{20, 30, 40});
    auto pixel = [](int x, int y) { return static_cast<uint8_t>((x + y) % 16); };
    std::string path = WriteScratchFile("exact.bmp", Bmp(4, 200, 480, colours, pixel));
    ASSERT_EQ(Load(path), LoadDone);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 200; ++x) ASSERT_EQ(ScreenPixelIndex(x, y), pixel(x, y)) << x << ", " << y;
    }
    EXPECT_EQ(DacColour(0), Packed(colours[0])) << "no remapping without the progress line";
    EXPECT_EQ(DacColour(1), Packed(colours[1]));
}

}  // namespace
