// Pictures on a Super VGA: the mode each depth and size takes within the video memory,
// F8's order of deeper modes, and whole runs whose screens hold the image's own colours
// in the 256-colour and direct-colour modes, scrolled, zoomed, turned and inverted.
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "load/load.h"
#include "image/svga_modes.h"
#include "image/video_mode.h"
#include "platform/graph.h"
#include "platform/testing.h"
#include "tests/image/colour_images.h"
#include "tests/support.h"

namespace {

using colourtest::Bmp;
using colourtest::Bmp24;

void UseSuperVga(const char* kb) {
    ResetMachine();
    PlatformConfigureForTest("ADAPTER", "svga");
    if (kb) PlatformConfigureForTest("VIDEO_KB", kb);
}

struct SuperVgaCase {
    const char* kb;      // nullptr: the default 4096
    int16_t bits;
    int16_t width;
    int16_t height;
    uint16_t format;
    int16_t mode;
};

const SuperVgaCase superVgaCases[] = {
    // What the VGA shows as it is keeps the VGA's mode.
    {nullptr, 8, 320, 200, FormatBmp, 19},
    {nullptr, 4, 640, 480, FormatBmp, 18},
    {nullptr, 4, 320, 200, FormatGif, 19},
    {nullptr, 1, 1000, 1000, FormatBmp, 17},
    {nullptr, 2, 1000, 1000, FormatPcx, 17},
    // 8 bits: the smallest 256-colour mode that holds the image, else 1024 x 768.
    {nullptr, 8, 321, 200, FormatBmp, 0x101},
    {nullptr, 8, 435, 353, FormatBmp, 0x101},
    {nullptr, 8, 641, 480, FormatGif, 0x103},
    {nullptr, 8, 1024, 768, FormatPcx, 0x105},
    {nullptr, 8, 1025, 768, FormatBmp, 0x107},
    {nullptr, 8, 4000, 3000, FormatBmp, 0x105},
    {"512", 8, 1024, 768, FormatBmp, 0x103},   // the largest the memory holds below it
    // 16 colours past 640 x 480.
    {nullptr, 4, 641, 480, FormatBmp, 0x102},
    {nullptr, 4, 1280, 1024, FormatPcx, 0x106},
    {"512", 4, 1280, 1024, FormatPcx, 0x104},
    // True colour: 16M, else 64K, else 256 chosen colours.
    {nullptr, 24, 100, 100, FormatBmp, 0x112},
    {nullptr, 24, 1024, 768, FormatBmp, 0x118},
    {nullptr, 32, 3840, 2160, FormatBmp, 0x118},
    {nullptr, 16, 1280, 1024, FormatBmp, 0x11B},
    {"1024", 24, 800, 600, FormatBmp, 0x114},
    {"1024", 24, 1024, 768, FormatBmp, 0x105},
    {"1024", 24, 640, 480, FormatBmp, 0x112},
    {"2048", 24, 1024, 768, FormatBmp, 0x117},
    {"512", 24, 800, 600, FormatBmp, 0x103},
    // Rows of more than 65000 bytes in 3 bytes a pixel: 2 bytes, else 256 colours.
    {nullptr, 24, 30000, 100, FormatBmp, 0x117},
    {nullptr, 24, 32767, 100, FormatBmp, 0x105},
};

TEST(SuperVgaModeChoice, TakesTheSmallestModeOfTheDepthThatTheMemoryHolds) {
    for (const SuperVgaCase& c : superVgaCases) {
        SCOPED_TRACE(testing::Message() << (c.kb ? c.kb : "4096") << " KB, " << c.bits << " bits " << c.width << "x"
                                        << c.height << " format " << c.format);
        UseSuperVga(c.kb);
        imageInfo.bitsPerPixel = c.bits;
        imageInfo.width = imageInfo.modeWidth = c.width;
        imageInfo.height = imageInfo.modeHeight = c.height;
        imageInfo.format = c.format;
        EXPECT_EQ(ChooseVideoMode(), c.mode);
        videoconfig config;
        _getvideoconfig(&config);
        EXPECT_EQ(config.mode, c.mode);
        EXPECT_EQ(displayInfo.screenWidth, config.numxpixels);
        EXPECT_EQ(displayInfo.bitsPerPixel, config.bitsperpixel);
    }
}

TEST(SuperVgaModeChoice, TheVgaKeepsItsOwnModes) {
    for (const SuperVgaCase& c : superVgaCases) {
        if (c.kb != nullptr) continue;
        ResetMachine();
        imageInfo.bitsPerPixel = c.bits;
        imageInfo.width = imageInfo.modeWidth = c.width;
        imageInfo.height = imageInfo.modeHeight = c.height;
        imageInfo.format = c.format;
        int16_t mode = ChooseVideoMode();
        EXPECT_LT(mode, 0x100) << c.bits << " bits " << c.width << "x" << c.height;
    }
}

TEST(SuperVgaModeChoice, F8StepsThroughTheDeeperModesOfTheSize) {
    struct Case { const char* kb; int16_t indexedOnly; std::vector<int16_t> steps; };
    const Case cases[] = {
        {nullptr, 0, {0x101, 0x110, 0x111, 0x112, 0x101}},
        {nullptr, 1, {0x101, 0x101}},
        {nullptr, 0, {0x104, 0x105, 0x116, 0x117, 0x118, 0x104}},
        {"1024", 0, {0x105, 0x105}},   // no direct-colour mode of 1024 x 768 in 1 MB
        {"512", 0, {0x101, 0x101}},
    };
    for (const Case& c : cases) {
        UseSuperVga(c.kb);
        for (size_t i = 0; i + 1 < c.steps.size(); ++i)
            EXPECT_EQ(NextDeeperSuperVgaMode(c.steps[i], c.steps[0], c.indexedOnly), c.steps[i + 1])
                << (c.kb ? c.kb : "4096") << " KB, from " << std::hex << c.steps[i];
    }
    ResetMachine();
    EXPECT_EQ(SuperVgaPresent(), 0);
    UseSuperVga(nullptr);
    EXPECT_EQ(SuperVgaPresent(), 1);
}

// Whole runs of the viewer on a Super VGA, each screenshot read back.
class SuperVgaRun : public ::testing::Test {
protected:
    std::vector<Picture> Run(const std::string& file, const std::string& script, std::vector<std::string> env = {}) {
        std::vector<std::string> paths;
        std::string dir = ScratchDir();
        env.push_back("DOSPC_ADAPTER=svga");
        env.push_back("DOSPC_KEYS=" + KeysWithShots(script, dir, &paths));
        env.push_back("TMPDIR=" + dir);
        ProcessResult run = RunProgram("viewer", {file}, env);
        EXPECT_EQ(run.status, 1) << run.err;
        std::vector<Picture> shots;
        for (const std::string& p : paths) shots.push_back(ReadPng(p));
        return shots;
    }
};

uint32_t Gradient(int x, int y) {
    return static_cast<uint32_t>((x * 7 + y) % 256) << 16 | static_cast<uint32_t>((y * 3) % 256) << 8 |
           static_cast<uint32_t>((x ^ y) % 256);
}

uint8_t Widen6(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

TEST_F(SuperVgaRun, EightBitPictureShowsItsOwnColoursIn101h) {
    // 40 colours, more than the VGA's 16-colour mode would keep.
    std::vector<PaletteEntry> colours;
    for (int i = 0; i < 40; ++i)
        colours.push_back(PaletteEntry{static_cast<uint8_t>(i * 37 % 64), static_cast<uint8_t>(i * 11 % 64),
                                       static_cast<uint8_t>(63 - i)});
    auto pixel = [](int x, int y) { return static_cast<uint8_t>((x / 11 + y / 9 * 3) % 40); };
    std::string file = WriteScratchFile("os2like.bmp", Bmp(8, 435, 353, colours, pixel));
    std::vector<Picture> shots = Run(file, "shot");
    ASSERT_EQ(shots.size(), 1u);
    const Picture& s = shots[0];
    ASSERT_EQ(s.width, 640);
    ASSERT_EQ(s.height, 480);
    for (int y = 0; y < 353; ++y)
        for (int x = 0; x < 435; ++x) {
            const PaletteEntry& c = colours[pixel(x, y)];
            uint32_t want = uint32_t{Widen6(c.red)} << 16 | uint32_t{Widen6(c.green)} << 8 | Widen6(c.blue);
            ASSERT_EQ(s.At(x, y), want) << x << "," << y;
        }
}

// The screen's pixel at (x, y) is the image's at (ix, iy), for every pixel of a region.
// Inverted, every channel is complemented.
void ExpectShows(const Picture& s, int width, int height, uint32_t (*image)(int, int),
                 int (*ix)(int, int), int (*iy)(int, int), bool inverted = false) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t want = image(ix(x, y), iy(x, y)) ^ (inverted ? 0xFFFFFFu : 0u);
            ASSERT_EQ(s.At(x, y), want) << x << "," << y;
        }
}

TEST_F(SuperVgaRun, TrueColourIn118hExactlyThroughTheViewSteps) {
    // Wider and taller than the screen: the view scrolls, zooms and turns as on a VGA.
    std::string file = WriteScratchFile("wide.bmp", Bmp24(1500, 1000, Gradient));
    for (const char* memory : {"", "DOSPC_MEMORY_KB=600"}) {   // the memory block, the work file
        SCOPED_TRACE(memory);
        std::vector<std::string> env;
        if (memory[0]) env.push_back(memory);
        std::vector<Picture> shots = Run(file, "shot Right Down shot Home I shot I + shot Home ] shot", env);
        ASSERT_EQ(shots.size(), 5u);
        for (const Picture& s : shots) {
            ASSERT_EQ(s.width, 1024);
            ASSERT_EQ(s.height, 768);
        }
        ExpectShows(shots[0], 1024, 768, Gradient, [](int x, int) { return x; }, [](int, int y) { return y; });
        ExpectShows(shots[1], 1024, 768, Gradient, [](int x, int) { return x + 25; }, [](int, int y) { return y + 25; });
        ExpectShows(shots[2], 1024, 768, Gradient, [](int x, int) { return x; }, [](int, int y) { return y; }, true);
        ExpectShows(shots[3], 1024, 768, Gradient, [](int x, int) { return x / 2; }, [](int, int y) { return y / 2; });
        // A quarter turn clockwise: image row r (of 1000) is screen column 999 - r.
        ExpectShows(shots[4], 1000, 768, Gradient, [](int, int y) { return y; }, [](int x, int) { return 999 - x; });
    }
}

TEST_F(SuperVgaRun, OneMegabyteDithersTo64KOrChooses256) {
    std::string small = WriteScratchFile("p800.bmp", Bmp24(800, 600, Gradient));
    std::string large = WriteScratchFile("p1024.bmp", Bmp24(1024, 768, Gradient));
    std::vector<Picture> shots = Run(small, "shot D shot", {"DOSPC_VIDEO_KB=1024"});
    ASSERT_EQ(shots.size(), 2u);
    for (const Picture& s : shots) {
        ASSERT_EQ(s.width, 800);
        ASSERT_EQ(s.height, 600);
        // 5-6-5 pixels, each within a step of its colour, dithered either way.
        double total = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                uint32_t want = Gradient(x, y), got = s.At(x, y);
                for (int shift : {0, 8, 16}) {
                    int d = std::abs(static_cast<int>((want >> shift) & 255) - static_cast<int>((got >> shift) & 255));
                    ASSERT_LE(d, shift == 8 ? 12 : 20) << x << "," << y;
                    total += d;
                }
            }
        EXPECT_LT(total / (800.0 * 600 * 3), 4.0);
    }
    EXPECT_FALSE(shots[0] == shots[1]) << "D changes the dithering";
    shots = Run(large, "shot", {"DOSPC_VIDEO_KB=1024"});
    ASSERT_EQ(shots.size(), 1u);
    ASSERT_EQ(shots[0].width, 1024);
    std::set<uint32_t> distinct(shots[0].pixels.begin(), shots[0].pixels.end());
    EXPECT_LE(distinct.size(), 256u);
    EXPECT_GT(distinct.size(), 200u);
}

TEST_F(SuperVgaRun, F8AndTheStatusLineInADirectColourMode) {
    std::vector<PaletteEntry> colours;
    for (int i = 0; i < 256; ++i)
        colours.push_back(PaletteEntry{static_cast<uint8_t>(i % 64), static_cast<uint8_t>(i / 4), static_cast<uint8_t>(63 - i % 64)});
    auto pixel = [](int x, int y) { return static_cast<uint8_t>((x + 3 * y) % 256); };
    std::string file = WriteScratchFile("small8.bmp", Bmp(8, 300, 200, colours, pixel));
    // 19 first, then F8: 101h, 110h, 111h, 112h, and 101h again.
    std::vector<Picture> shots = Run(file, "shot F8 shot F8 F8 F8 shot S shot F8 shot");
    ASSERT_EQ(shots.size(), 5u);
    EXPECT_EQ(shots[0].width, 320);
    for (size_t i = 1; i < shots.size(); ++i) ASSERT_EQ(shots[i].width, 640);
    for (int y = 0; y < 200; y += 7)
        for (int x = 0; x < 300; x += 5) {
            const PaletteEntry& c = colours[pixel(x, y)];
            uint32_t want = uint32_t{Widen6(c.red)} << 16 | uint32_t{Widen6(c.green)} << 8 | Widen6(c.blue);
            EXPECT_EQ(shots[1].At(x, y), want);   // 101h
            EXPECT_EQ(shots[2].At(x, y), want);   // 112h: the palette's colours as values
            EXPECT_EQ(shots[4].At(x, y), want);
        }
    int changed = 0;
    for (int x = 0; x < 640; ++x)
        for (int y = 460; y < 480; ++y) changed += shots[3].At(x, y) != shots[2].At(x, y);
    EXPECT_GT(changed, 50) << "the status line is drawn at the bottom";
}

TEST_F(SuperVgaRun, TheThumbnailIndexTakesTheLargest256ColourMode) {
    // Two flat colours off the 16-colour grid: 253 chosen colours hold both exactly.
    std::string a = WriteScratchFile("flat-a.bmp", Bmp24(300, 200, [](int, int) { return 0xC83214u; }));
    std::string b = WriteScratchFile("flat-b.bmp", Bmp24(200, 300, [](int, int) { return 0x1C78A4u; }));
    struct Case { const char* kb; int width, height; };
    for (Case c : {Case{nullptr, 1280, 1024}, Case{"512", 800, 600}}) {
        std::vector<std::string> paths;
        std::string dir = ScratchDir();
        std::vector<std::string> env = {"DOSPC_ADAPTER=svga", "TMPDIR=" + dir,
                                        "DOSPC_KEYS=" + KeysWithShots("Enter wait:800 shot", dir, &paths)};
        if (c.kb) env.push_back(std::string("DOSPC_VIDEO_KB=") + c.kb);
        ProcessResult run = RunProgram("viewer", {a, b}, env);
        EXPECT_EQ(run.status, 1) << run.err;
        ASSERT_EQ(paths.size(), 1u);
        Picture s = ReadPng(paths[0]);
        ASSERT_EQ(s.width, c.width);
        ASSERT_EQ(s.height, c.height);
        std::set<uint32_t> shown(s.pixels.begin(), s.pixels.end());
        // Through the 6-bit DAC: each component to its nearest of 64 levels, widened.
        auto dac = [](uint32_t rgb) {
            uint32_t out = 0;
            for (int shift : {16, 8, 0}) {
                uint32_t six = (((rgb >> shift) & 255) * 63 + 127) / 255;
                out |= ((six << 2) | (six >> 4)) << shift;
            }
            return out;
        };
        EXPECT_TRUE(shown.count(dac(0xC83214u))) << (c.kb ? c.kb : "4096");
        EXPECT_TRUE(shown.count(dac(0x1C78A4u))) << (c.kb ? c.kb : "4096");
    }
}

}  // namespace
