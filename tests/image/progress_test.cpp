// The progress picture: each decoded row at its own screen row, packed for the mode,
// cut to the screen width, nothing below the screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "load/load.h"
#include "image/progress.h"
#include "image/video_mode.h"
#include "platform/graph.h"
#include "platform/testing.h"
#include "tests/image/colour_images.h"
#include "tests/support.h"


namespace {

class ProgressTest : public MachineTest {
protected:
    // Sets a mode as a function key would and reads its geometry.
    void SetMode(int16_t mode) {
        ASSERT_NE(_setvideomode(mode), 0) << "mode " << mode;
        displayInfo.forced = 1;
        displayInfo.currentMode = static_cast<uint16_t>(mode);
        ASSERT_EQ(ChooseVideoMode(), mode);
    }
    void FillScreen(int16_t colour) {
        _setcolor(colour);
        _rectangle(_GFILLINTERIOR, 0, 0, static_cast<int16_t>(displayInfo.screenWidth - 1),
                   static_cast<int16_t>(displayInfo.screenHeight - 1));
    }
    // A row image as the decoders hand it over: the header that the store's sizing
    // writes (the smaller width, times 8 on a 256-colour display), then the pixels.
    // Bytes past the image width hold 'junk' so that drawing them would show.
    std::vector<uint8_t> RowImage(int width, int colours, uint8_t junk) {
        int16_t field = static_cast<int16_t>(std::min<int>(displayInfo.screenWidth, width));
        if (displayInfo.bitsPerPixel == 8) field = static_cast<int16_t>(field * 8);
        std::vector<uint8_t> image(4 + 2100, junk);
        image[0] = static_cast<uint8_t>(field);
        image[1] = static_cast<uint8_t>(field >> 8);
        image[2] = 1;
        image[3] = 0;
        for (int x = 0; x < width; ++x) image[4 + x] = Pattern(x, colours);
        return image;
    }
    static uint8_t Pattern(int x, int colours) { return static_cast<uint8_t>((x * 7 + x / 13) % colours); }

    // Every pixel of a screen row, as a string of indices for readable failures.
    std::vector<int> ScreenRow(int y) {
        std::vector<int> row;
        for (int x = 0; x < displayInfo.screenWidth; ++x) row.push_back(ScreenPixelIndex(x, y));
        return row;
    }
};

struct ModeCase {
    const char* adapter;
    int16_t mode;
    int colours;
};
const ModeCase modeCases[] = {
    {"vga", 6, 2}, {"vga", 17, 2}, {"hercules", 8, 2}, {"vga", 13, 16}, {"vga", 14, 16},
    {"vga", 18, 16}, {"vga", 19, 256}, {"ega-mono", 15, 4},
};

TEST_F(ProgressTest, RowLandsAtItsScreenRowInEveryMode) {
    for (const ModeCase& c : modeCases) {
        SCOPED_TRACE(std::string(c.adapter) + " mode " + std::to_string(c.mode));
        ResetMachine();
        PlatformConfigureForTest("ADAPTER", c.adapter);
        SetMode(c.mode);
        // Wider, as wide and narrower than the screen.
        for (int width : {1000, static_cast<int>(displayInfo.screenWidth), 37}) {
            SCOPED_TRACE("image width " + std::to_string(width));
            uint8_t fill = static_cast<uint8_t>(c.colours - 1);
            FillScreen(fill);
            imageInfo.width = static_cast<int16_t>(width);
            std::vector<uint8_t> image = RowImage(width, c.colours, static_cast<uint8_t>(c.colours / 2));
            int16_t y = static_cast<int16_t>(displayInfo.screenHeight / 2 + 1);
            EXPECT_EQ(ShowProgressRow(image.data(), 0, y, static_cast<uint16_t>(width)), 0);
            std::vector<int> want(displayInfo.screenWidth, fill);
            for (int x = 0; x < std::min<int>(width, displayInfo.screenWidth); ++x) want[x] = Pattern(x, c.colours);
            EXPECT_EQ(ScreenRow(y), want);
            std::vector<int> untouched(displayInfo.screenWidth, fill);
            EXPECT_EQ(ScreenRow(y - 1), untouched);
            EXPECT_EQ(ScreenRow(y + 1), untouched);
        }
    }
}

TEST_F(ProgressTest, FirstAndLastScreenRowsAreDrawnAndNothingBelow) {
    for (int16_t mode : {int16_t(18), int16_t(17), int16_t(19)}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        ResetMachine();
        SetMode(mode);
        int colours = 1 << displayInfo.bitsPerPixel;
        imageInfo.width = 1000;
        std::vector<uint8_t> image = RowImage(1000, colours, 1);
        int16_t last = static_cast<int16_t>(displayInfo.screenHeight - 1);
        ShowProgressRow(image.data(), 0, 0, 1000);
        ShowProgressRow(image.data(), 0, last, 1000);
        std::vector<int> want;
        for (int x = 0; x < displayInfo.screenWidth; ++x) want.push_back(Pattern(x, colours));
        EXPECT_EQ(ScreenRow(0), want);
        EXPECT_EQ(ScreenRow(last), want);

        // Rows at and past the bottom, and row numbers that read as negative, draw nothing.
        FillScreen(0);
        for (int16_t y : {displayInfo.screenHeight, int16_t(displayInfo.screenHeight + 25), int16_t(999),
                          int16_t(-1), int16_t(-480)}) {
            ShowProgressRow(image.data(), 0, y, 1000);
        }
        for (int y = 0; y < displayInfo.screenHeight; ++y) {
            for (int x = 0; x < displayInfo.screenWidth; ++x) {
                ASSERT_EQ(ScreenPixelIndex(x, y), 0) << "pixel (" << x << ", " << y << ")";
            }
        }
    }
}

// A tall file cut short after its rows have passed the bottom of the screen: it is
// shown as far as its data came, with one reason line and no error wait.
TEST(ProgressPicture, CutShortTallFileIsShownAsFarAsItsDataCame) {
    std::vector<PaletteEntry> colours(16);
    for (int i = 0; i < 16; ++i) {
        colours[i] = PaletteEntry{static_cast<uint8_t>(3 * i + 2), static_cast<uint8_t>(50 - 3 * i),
                                  static_cast<uint8_t>(20 + i)};
    }
    auto pixel = [](int x, int y) { return static_cast<uint8_t>((x / 8 + y / 6) % 16); };
    std::vector<uint8_t> file = colourtest::Pcx16(200, 1000, colours, pixel);
    const size_t encodedRow = 4 * 26 * 2;   // four planes of 26 bytes, each byte a run of one
    file.resize(128 + 700 * encodedRow + 17);
    std::string dir = ScratchDir();
    std::string image = WriteScratchFile("tall.pcx", file);
    std::string top = dir + "/top.png", bottom = dir + "/bottom.png";
    ProcessResult run = RunProgram("viewer", {image}, {"DOSPC_KEYS=shot:" + top + " PgDn PgDn PgDn shot:" + bottom, "TMPDIR=" + dir});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("PCX cut short after row 700 of 1000; the rest shows as colour 0"), std::string::npos) << run.err;

    // The top of the picture from the file; at the bottom the rows 700 and on, which the
    // data never reached, in colour 0 (black).
    colourtest::Shot screen = colourtest::ReadShot(top);
    ASSERT_EQ(screen.width, 640);
    ASSERT_EQ(screen.height, 480);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 200; ++x) {
            ASSERT_EQ(screen.At(x, y), colourtest::Shown(colours[pixel(x, y)])) << "pixel (" << x << ", " << y << ")";
        }
    }
    colourtest::Shot end = colourtest::ReadShot(bottom);
    ASSERT_EQ(end.height, 480);
    for (int y = 0; y < 480; ++y) {
        int row = 1000 - 480 + y;
        for (int x = 0; x < 200; ++x) {
            uint32_t want = row < 700 ? colourtest::Shown(colours[pixel(x, row)]) : colourtest::Shown(colours[0]);
            ASSERT_EQ(end.At(x, y), want) << "pixel (" << x << ", " << y << ")";
        }
    }
}

}  // namespace
