// The status line's depth is the file's own: an animation's table, not the display's
// depth its frames are kept in, and a still's as its header gives it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "load/load.h"
#include "image/video_mode.h"
#include "tests/shell/key_runs.h"
#include "tests/support.h"
#include "tests/view/gif_fixture.h"
#include "view/status_line.h"

namespace {

using namespace browsetest;

// An animation of two frames in a global table of 2^bits colours.
std::vector<uint8_t> Animation(int width, int height, int bits) {
    gifenc::Animation animation;
    animation.width = width;
    animation.height = height;
    animation.bits = bits;
    animation.palette = DistinctPalette(bits);
    for (int f = 0; f < 2; ++f) {
        gifenc::Frame frame;
        frame.width = width;
        frame.height = height;
        for (int i = 0; i < width * height; ++i) frame.pixels.push_back(static_cast<uint8_t>((i + f) % (1 << bits)));
        animation.frames.push_back(frame);
    }
    return gifenc::EncodeAnimation(animation);
}

TEST(StatusDepth, NamesTheFilesOwnDepthInEveryMode) {
    std::vector<PaletteEntry> grey(256);
    for (int i = 0; i < 256; ++i) grey[i] = PaletteEntry{uint8_t(i / 4), uint8_t(i / 4), uint8_t(i / 4)};
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        const char* keys;
        const char* want;
    } cases[] = {
        // 16 colours kept in the 256-colour mode, 256 in a 16-colour mode.
        {"a16.gif", Animation(400, 300, 4), "A S shot", "a16.gif  400 x 300  4 bit GIF  zoom 1x"},
        {"a256.gif", Animation(400, 300, 8), "A S shot", "a256.gif  400 x 300  8 bit GIF  zoom 1x"},
        {"a256.gif", Animation(64, 48, 8), "A F6 S shot", "a256.gif  64 x 48  8 bit GIF  zoom 1x"},
        {"s16.gif", EncodeGif(PatternPicture(64, 48, 4)), "F6 S shot", "s16.gif  64 x 48  4 bit GIF  zoom 1x"},
        {"s256.gif", EncodeGif(PatternPicture(400, 300, 8)), "F3 S shot", "s256.gif  400 x 300  8 bit GIF  zoom 1x"},
        {"b8.bmp", colourtest::Bmp(8, 64, 48, grey, [](int x, int) { return uint8_t(x); }), "F6 S shot",
         "b8.bmp  64 x 48  8 bit BMP  zoom 1x"},
    };
    for (const Case& c : cases) {
        KeyRun run = RunWithKeys({WriteScratchFile(c.name, c.bytes)}, c.keys);
        ASSERT_EQ(run.shots.size(), 1u) << c.name;
        EXPECT_EQ(BottomText(run.shots[0]), c.want) << c.name << " with " << c.keys;
    }
}

// The 320 x 200 modes' font is not read back: their text is taken as composed.
class StatusDepthLoad : public MachineTest {};

TEST_F(StatusDepthLoad, AnAnimationOfSixteenColoursInTheSmallModeIsFourBits) {
    for (int bits : {4, 8}) {
        SetImagePaths(WriteScratchFile("small.gif", Animation(64, 48, bits)), ScratchDir() + "/vwrtmp.$$$");
        ASSERT_EQ(LoadImage(0, 0), LoadDone);
        ASSERT_EQ(displayInfo.currentMode, 19);
        char text[200];
        ComposeStatusText(text, sizeof text);
        std::string want = "  " + std::to_string(bits) + " bit GIF  ";
        EXPECT_NE(std::string(text).find(want), std::string::npos) << text;
    }
}

}  // namespace
