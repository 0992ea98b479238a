// The choice of video mode per adapter, forced modes, and the DAC block load.
#include "load/load.h"
#include "image/video_mode.h"
#include "platform/graph.h"
#include "platform/frontend.h"
#include "platform/testing.h"
#include "tests/support.h"

namespace {

// Describes one machine and image together with the mode that ChooseVideoMode must settle on and
// the display figures that go with it. The first test runs through a table of these, resetting the
// machine for each; the others check that a forced mode stays and that a palette load stops at its
// count.
struct ModeCase {
    const char* adapter;
    int16_t bits;
    int16_t width;
    int16_t height;
    uint16_t format;
    int16_t mode;       // expected; 0 = none
    int16_t screenWidth;
    int16_t screenHeight;
    int16_t displayBits;
};

// Neighbouring rows differ in little, to pin down what decides. On VGA an 8-bit image of 320 x 200
// gets mode 19, and one more column or row gives 18. A 4-bit image of that size gets 19 as a GIF
// but 18 as a BMP or PCX.
const ModeCase modeCases[] = {
    {"vga", 8, 320, 200, FormatBmp, 19, 320, 200, 8},
    {"vga", 8, 321, 200, FormatBmp, 18, 640, 480, 4},
    {"vga", 8, 320, 201, FormatGif, 18, 640, 480, 4},
    {"vga", 4, 320, 200, FormatGif, 19, 320, 200, 8},
    {"vga", 4, 320, 200, FormatBmp, 18, 640, 480, 4},
    {"vga", 4, 320, 200, FormatPcx, 18, 640, 480, 4},
    {"vga", 3, 100, 100, FormatGif, 19, 320, 200, 8},
    {"vga", 1, 100, 100, FormatGif, 17, 640, 480, 1},
    {"vga", 2, 100, 100, FormatGif, 17, 640, 480, 1},
    {"ega", 8, 320, 200, FormatGif, 14, 640, 200, 4},
    {"ega", 1, 320, 200, FormatGif, 6, 640, 200, 1},
    {"ega-mono", 8, 320, 200, FormatGif, 15, 640, 350, 2},
    {"ega-mono", 1, 320, 200, FormatBmp, 15, 640, 350, 2},
    {"mcga", 8, 320, 200, FormatGif, 19, 320, 200, 8},
    {"mcga", 8, 640, 480, FormatGif, 17, 640, 480, 1},
    {"mcga", 4, 320, 200, FormatBmp, 17, 640, 480, 1},
    {"cga", 8, 320, 200, FormatGif, 6, 640, 200, 1},
    {"cga", 1, 32, 32, FormatPcx, 6, 640, 200, 1},
    {"hercules", 8, 320, 200, FormatGif, 8, 720, 348, 1},
    {"hercules", 1, 320, 200, FormatGif, 8, 720, 348, 1},
    {"mda", 8, 320, 200, FormatGif, 0, 0, 0, 0},   // no mode: DisplayInfo is not read
    {"mda", 1, 32, 32, FormatBmp, 0, 0, 0, 0},
};

TEST(VideoModeChoice, TriesTheListOfTheImageDepthOnEachAdapter) {
    for (const ModeCase& c : modeCases) {
        SCOPED_TRACE(testing::Message() << c.adapter << " " << c.bits << " bits " << c.width << "x"
                                        << c.height << " format " << c.format);
        ResetMachine();
        // Set after the reset and before the choice, which has to find this adapter.
        PlatformConfigureForTest("ADAPTER", c.adapter);
        imageInfo.bitsPerPixel = c.bits;
        imageInfo.width = imageInfo.modeWidth = c.width;
        imageInfo.height = imageInfo.modeHeight = c.height;
        imageInfo.format = c.format;
        // With the wrong mode the figures below would mean nothing, so the test stops here.
        ASSERT_EQ(ChooseVideoMode(), c.mode);
        if (c.mode == 0) {
            EXPECT_EQ(CurrentScreenShape().textMode, 1) << "back in the start-up mode";
        }
        EXPECT_EQ(displayInfo.currentMode, c.mode);
        EXPECT_EQ(displayInfo.screenWidth, c.screenWidth);
        EXPECT_EQ(displayInfo.screenHeight, c.screenHeight);
        EXPECT_EQ(displayInfo.bitsPerPixel, c.displayBits);
    }
}

TEST(VideoModeChoice, ForcedModeIsKeptWhateverTheImage) {
    ResetMachine();
    ASSERT_NE(_setvideomode(6), 0);
    // In the table, an 8-bit image of this size gets mode 19 on VGA; staying in 6 shows that the
    // image had no say. The display figures must still be filled in for the forced mode.
    displayInfo.forced = 1;
    displayInfo.currentMode = 6;
    imageInfo.bitsPerPixel = 8;
    imageInfo.width = imageInfo.modeWidth = 320;
    imageInfo.height = imageInfo.modeHeight = 200;
    EXPECT_EQ(ChooseVideoMode(), 6);
    EXPECT_EQ(displayInfo.screenWidth, 640);
    EXPECT_EQ(displayInfo.screenHeight, 200);
    EXPECT_EQ(displayInfo.bitsPerPixel, 1);
    EXPECT_EQ(displayInfo.videoMemory, 256);
}

TEST(ProgramPalette, LoadsOnlyTheFirstEntries) {
    ResetMachine();
    ASSERT_NE(_setvideomode(19), 0);
    // Gives each entry a colour of its own within the six bits of the DAC. Entry 100 has red 36,
    // green 25 and blue 5, read back as 0x241905.
    for (int i = 0; i < 256; ++i) palette[i] = PaletteEntry{uint8_t(i % 64), uint8_t((i / 4) % 64), 5};
    ProgramPalette(256);
    // The whole palette changes but only 16 entries are programmed. From entry 16 on, the DAC must
    // therefore still show the first set of colours.
    for (int i = 0; i < 256; ++i) palette[i] = PaletteEntry{1, 2, 3};
    ProgramPalette(16);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(DacColour(i), 0x010203u) << i;
    for (int i = 16; i < 256; ++i) {
        EXPECT_EQ(DacColour(i), uint32_t((i % 64) << 16 | ((i / 4) % 64) << 8 | 5)) << i;
    }
}

}  // namespace
