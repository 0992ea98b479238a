// Animations whose tables bring more colours than the display shows: the colours chosen
// from the pixels the frames show (exact when those are few, off-screen and transparent
// pixels and the black a screen shows counted as shown, at least 45 dB blurred PSNR
// when there are 600, in 16 colours as close as each frame as a 24-bit still), screens
// of no width or height grown to the first frame (against Pillow), and frame counts past
// 16 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "decode/gif_animation.h"
#include "load/load.h"
#include "image/row_store.h"
#include "platform/graph.h"
#include "platform/testing.h"
#include "tests/decode/blurred_psnr.h"
#include "tests/support.h"
#include "tools/gif_encoder.h"

namespace {

using Rgb = std::vector<uint8_t>;   // 8-bit red, green, blue, rows top first

// The screen now as 8-bit RGB through the palette the load programmed and a 6-bit DAC.
Rgb ScreenColours() {
    Rgb rgb;
    for (int y = 0; y < imageInfo.height; ++y) {
        const uint8_t* row = FetchStoredRow(static_cast<uint16_t>(y));
        for (int x = 0; x < imageInfo.width; ++x) {
            const PaletteEntry& c = palette[row[x]];
            for (uint8_t c6 : {c.red, c.green, c.blue}) rgb.push_back(static_cast<uint8_t>(c6 << 2 | c6 >> 4));
        }
    }
    return rgb;
}

// 8-bit colours as the DAC shows them at their nearest 6-bit values.
Rgb Shown(const Rgb& rgb) {
    Rgb shown(rgb.size());
    for (size_t i = 0; i < rgb.size(); ++i) {
        int c6 = (rgb[i] * 63 + 127) / 255;
        shown[i] = static_cast<uint8_t>(c6 << 2 | c6 >> 4);
    }
    return shown;
}

// Every frame of the file as the viewer shows it in a forced mode.
std::vector<Rgb> PlayedFrames(const std::string& path, int16_t mode, size_t frames) {
    ResetMachine();
    SetImagePaths(path, ScratchDir() + "/vwrtmp.$$$");
    _setvideomode(mode);
    std::vector<Rgb> shown;
    int16_t status = LoadImage(mode, 1);
    EXPECT_EQ(status, LoadDone) << loadReason;
    if (status != LoadDone) return shown;
    shown.push_back(ScreenColours());
    while (shown.size() < frames && AdvanceGifAnimation()) shown.push_back(ScreenColours());
    return shown;
}

// A frame of the animation as the frames composite it: full-screen frames, so itself.
Rgb FrameColours(const gifenc::Frame& frame) {
    Rgb rgb;
    for (uint8_t index : frame.pixels) rgb.insert(rgb.end(), frame.palette.begin() + 3 * index, frame.palette.begin() + 3 * index + 3);
    return rgb;
}

// 24-bit BMP of a picture.
std::vector<uint8_t> Bmp24(const Rgb& rgb, int width, int height) {
    uint32_t rowBytes = (3u * static_cast<uint32_t>(width) + 3) & ~3u;
    uint32_t size = 54 + rowBytes * static_cast<uint32_t>(height);
    std::vector<uint8_t> out(54, 0);
    auto put = [&](size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put(2, size, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(width), 4);
    put(22, static_cast<uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = rgb.data() + 3 * (static_cast<size_t>(y) * width + x);
            out.insert(out.end(), {p[2], p[1], p[0]});
        }
        out.resize(out.size() + rowBytes - 3u * static_cast<uint32_t>(width), 0);
    }
    return out;
}

// count distinct colours of their own in a table of 256: colour i of table t.
std::vector<uint8_t> OwnTable(int t, int count) {
    std::vector<uint8_t> table(768, 0);
    for (int i = 0; i < count; ++i) {
        int n = t * count + i;   // distinct over all tables
        table[3 * i] = static_cast<uint8_t>(40 + (n * 37) % 200);
        table[3 * i + 1] = static_cast<uint8_t>(20 + (n * 13) % 220);
        table[3 * i + 2] = static_cast<uint8_t>(255 - (n * 7) % 256);
    }
    for (int i = count; i < 256; ++i) {   // entries the pixels never use, all different
        table[3 * i] = static_cast<uint8_t>(i);
        table[3 * i + 1] = static_cast<uint8_t>(255 - i);
        table[3 * i + 2] = static_cast<uint8_t>(t * 50 + 3);
    }
    return table;
}

// Frame f's table round the wheel of hues in `used` steps, at a brightness of its own,
// at values the DAC shows exactly: frames of such tables hold `used` colours each that
// the display can tell apart.
std::vector<uint8_t> HueWheel(int f, int used) {
    std::vector<uint8_t> table(768, 0);
    int top = 63 - 11 * f;   // the brightest 6-bit component of the frame's hues
    for (int i = 0; i < used; ++i) {
        int step = i * 6 * top / used, edge = step / top, along = step % top;   // six edges of the cube's hue ring
        static const int channels[6][3] = {{0, 1, 2}, {1, 0, 2}, {1, 2, 0}, {2, 1, 0}, {2, 0, 1}, {0, 2, 1}};
        // On edge e the first channel is full, the second rises (even e) or falls, the third is off.
        int rgb[3];
        rgb[channels[edge][0]] = top;
        rgb[channels[edge][1]] = edge % 2 == 0 ? along : top - along;
        rgb[channels[edge][2]] = 0;
        for (int c = 0; c < 3; ++c) table[static_cast<size_t>(3 * i + c)] = static_cast<uint8_t>(rgb[c] << 2 | rgb[c] >> 4);
    }
    return table;
}

// Full-screen frames of smooth shading with grain through `used` colours of a table of
// their own, table(f, used) for frame f.
gifenc::Animation OwnTables(int frames, int used, int width, int height, std::vector<uint8_t> (*table)(int, int)) {
    gifenc::Animation animation;
    animation.width = width;
    animation.height = height;
    animation.loops = 0;
    uint32_t state = 11;
    for (int f = 0; f < frames; ++f) {
        gifenc::Frame frame;
        frame.width = width;
        frame.height = height;
        frame.bits = 8;
        frame.palette = table(f, used);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                state = state * 1664525u + 1013904223u;
                int shade = (x + y) * (used - 1) / (width + height - 2) + static_cast<int>(state >> 30) - 1;
                frame.pixels.push_back(static_cast<uint8_t>(std::clamp(shade, 0, used - 1)));
            }
        animation.frames.push_back(frame);
    }
    return animation;
}

// A 640 x 480 scene of 20 frames, each with a table of its own (its colours in an order
// of its own, every other one a little lighter): a near-white ground, bands of green, blue,
// yellow, cyan and magenta, a white bar, and a shaded face that moves across.
gifenc::Animation Scene() {
    static const uint8_t bands[6][3] = {{30, 180, 40}, {30, 50, 200}, {240, 220, 30}, {40, 210, 220}, {210, 40, 200}, {255, 255, 255}};
    gifenc::Animation animation;
    animation.width = 640;
    animation.height = 480;
    animation.loops = 0;
    for (int f = 0; f < 20; ++f) {
        std::vector<uint8_t> colours;   // 0 ground, 1 to 6 bands, 7 to 70 the face's shades
        int tint = 0;
        auto add = [&](int r, int g, int b) {
            for (int c : {r, g, b}) colours.push_back(static_cast<uint8_t>(std::clamp(c + 2 * tint, 0, 255)));
        };
        add(244, 240, 236);
        for (const auto& band : bands) add(band[0], band[1], band[2]);
        for (int i = 0; i < 64; ++i) add(120 + 2 * i, 80 + 2 * i, 60 + i);
        int count = static_cast<int>(colours.size() / 3);
        gifenc::Frame frame;
        frame.width = 640;
        frame.height = 480;
        frame.bits = 8;
        frame.palette.assign(768, 0);
        auto slot = [&](int colour) { return (colour * 7 + f * 13) % 256; };   // the frame's own order
        for (int i = 0; i < count; ++i)
            std::copy_n(colours.begin() + 3 * i, 3, frame.palette.begin() + 3 * slot(i));
        int faceX = 100 + 20 * f, faceY = 300;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                int colour = 0;
                if (y >= 40 && y < 220) colour = 1 + (y - 40) / 30;
                int dx = x - faceX, dy = y - faceY;
                if (dx * dx + dy * dy < 80 * 80) colour = 7 + std::min(63, (dx + dy + 160) * 64 / 320);
                frame.pixels.push_back(static_cast<uint8_t>(slot(colour)));
            }
        animation.frames.push_back(frame);
    }
    return animation;
}

// Colour n of a set told apart at the DAC's 6 bits, none of them black, at values the
// DAC shows exactly.
void PutNumberedColour(std::vector<uint8_t>& table, int entry, int n) {
    int six[3] = {8 + n % 50, 8 + (n / 50) % 50, 30};
    for (int c = 0; c < 3; ++c) table[static_cast<size_t>(3 * entry + c)] = static_cast<uint8_t>(six[c] << 2 | six[c] >> 4);
}

// A table of 256 whose entry i is colour first + i.
std::vector<uint8_t> NumberedTable(int first) {
    std::vector<uint8_t> table(768, 0);
    for (int i = 0; i < 256; ++i) PutNumberedColour(table, i, first + i);
    return table;
}

// A frame of its own table (NumberedTable(first)), its pixels given by pixel(x, y).
template <typename Pixel>
gifenc::Frame NumberedFrame(int left, int top, int width, int height, int first, Pixel pixel) {
    gifenc::Frame frame;
    frame.left = left;
    frame.top = top;
    frame.width = width;
    frame.height = height;
    frame.bits = 8;
    frame.palette = NumberedTable(first);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) frame.pixels.push_back(static_cast<uint8_t>(pixel(x, y)));
    return frame;
}

// The screens an animation shows, as browsers composite it: black at first, each frame's
// pixels inside the screen that are not transparent, disposal 2 back to black (disposal
// 3 is not used here), as the DAC shows them.
std::vector<Rgb> CompositedFrames(const gifenc::Animation& animation) {
    int w = animation.width, h = animation.height;
    Rgb screen(3u * static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    std::vector<Rgb> shown;
    for (const gifenc::Frame& f : animation.frames) {
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                int index = f.pixels[static_cast<size_t>(y * f.width + x)];
                int sx = f.left + x, sy = f.top + y;
                if (index == f.transparent || sx >= w || sy >= h) continue;
                std::copy_n(f.palette.begin() + 3 * index, 3, screen.begin() + 3 * (static_cast<long>(sy) * w + sx));
            }
        shown.push_back(Shown(screen));
        if (f.disposal == 2)
            for (int y = f.top; y < f.top + f.height && y < h; ++y)
                for (int x = f.left; x < f.left + f.width && x < w; ++x)
                    std::fill_n(screen.begin() + 3 * (static_cast<long>(y) * w + x), 3, 0);
    }
    return shown;
}

// Pillow's frames of the file (composited over black) as the DAC shows them; none when
// Pillow gives none.
std::vector<Rgb> PillowFrames(const std::string& path, int* width, int* height) {
    std::string out = ScratchDir();
    std::string command = "/usr/bin/python3 " + std::string(SOURCE_DIR) + "/tests/decode/gif_frames_oracle.py '" + out +
                          "' '" + path + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    char line[512] = "";
    std::string pillowLine;
    while (fgets(line, sizeof line, pipe) != nullptr)
        if (strstr(line, "\tpillow\t") != nullptr) pillowLine = line;
    pclose(pipe);
    if (pillowLine.empty()) return {};
    std::istringstream fields(pillowLine);
    std::string name, oracle;
    int count = 0;
    fields >> name >> oracle >> count >> *width >> *height;
    Rgb all = Shown(ReadWholeFile(out + "/" + name + ".pillow.rgb"));
    size_t size = 3u * static_cast<size_t>(*width) * static_cast<size_t>(*height);
    std::vector<Rgb> frames;
    for (int i = 0; i < count && size != 0 && (i + 1) * size <= all.size(); ++i)
        frames.emplace_back(all.begin() + static_cast<long>(i * size), all.begin() + static_cast<long>((i + 1) * size));
    return frames;
}

// A screenshot as 8-bit red, green, blue, its top left width x height.
Rgb ShotColours(const Picture& shot, int width, int height) {
    Rgb rgb;
    for (int y = 0; y < height && y < shot.height; ++y)
        for (int x = 0; x < width && x < shot.width; ++x) {
            uint32_t p = shot.At(x, y);
            rgb.insert(rgb.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)});
        }
    return rgb;
}

class GifAnimationColoursTest : public MachineTest {};

// Frames in tables of their own that bring more colours than the display shows, while
// their pixels use no more than it shows: the first frame shows at once in its own
// colours, nothing counted before it, and every frame is exact, the first as Pillow
// composes it; the black around a first frame, through its transparent pixels and under
// a first frame of disposal 3, in the 256-colour mode and in a 16-colour one.
TEST_F(GifAnimationColoursTest, TheFirstFrameShowsInItsOwnColoursAndEveryFrameIsExact) {
    auto pattern = [](int x, int y) { return (x + 5 * y) % 120; };
    auto other = [](int x, int y) { return (3 * x + y) % 120; };
    gifenc::Frame covering = NumberedFrame(0, 0, 64, 32, 0, pattern);
    gifenc::Frame holes = NumberedFrame(0, 0, 64, 32, 0, [&](int x, int y) { return (x + y) % 9 == 0 ? 255 : pattern(x, y); });
    holes.transparent = 255;
    gifenc::Frame restored = NumberedFrame(8, 4, 40, 20, 0, pattern);
    restored.disposal = 3;
    restored.bits = 7;   // 128 colours and black
    restored.palette.resize(3 * 128);
    gifenc::Frame sprite = NumberedFrame(16, 8, 32, 16, 1000, other);
    gifenc::Frame corner = NumberedFrame(0, 0, 24, 12, 1000, [&](int x, int y) { return other(y, x); });
    // Tables of 16 entries for the 16-colour mode: the first uses 10 of its own, the
    // second 5 others.
    auto sixteen = [](const gifenc::Frame& from, int first, int used) {
        gifenc::Frame frame = from;
        frame.bits = 4;
        frame.palette.assign(48, 0);
        for (int i = 0; i < 16; ++i) PutNumberedColour(frame.palette, i, first + i);
        for (uint8_t& pixel : frame.pixels) pixel = static_cast<uint8_t>(pixel % used);
        return frame;
    };
    // Pillow shows the background colour of the global table where browsers (and the
    // composition here) show black: it is the oracle where the first frame covers all.
    struct Case {
        const char* name;
        int16_t mode;
        std::vector<gifenc::Frame> frames;
        bool pillow;
    };
    for (const Case& c : {Case{"covering.gif", 19, {covering, sprite}, true}, Case{"holes.gif", 19, {holes, sprite, corner}, false},
                          Case{"restored.gif", 19, {restored, corner, sprite}, false},
                          Case{"sixteen.gif", 18, {sixteen(covering, 0, 10), sixteen(sprite, 100, 5)}, true}}) {
        SCOPED_TRACE(c.name);
        gifenc::Animation animation;
        animation.width = 64;
        animation.height = 32;
        animation.frames = c.frames;
        std::string path = WriteScratchFile(c.name, gifenc::EncodeAnimation(animation));
        ResetMachine();
        SetImagePaths(path, ScratchDir() + "/vwrtmp.$$$");
        _setvideomode(c.mode);
        ASSERT_EQ(LoadImage(c.mode, 1), LoadDone) << loadReason;
        EXPECT_EQ(gifAnimation.choosing, 1);
        EXPECT_EQ(gifAnimation.countAt, 0u) << "nothing counted before the first frame";
        std::vector<Rgb> frames = {ScreenColours()};
        while (frames.size() < c.frames.size() && AdvanceGifAnimation()) frames.push_back(ScreenColours());
        ASSERT_EQ(frames.size(), c.frames.size());
        EXPECT_EQ(gifAnimation.choosing, 0);
        EXPECT_EQ(gifAnimation.diffusing, 0);
        // The screen before the first frame was black: restoring it is clearing it.
        if (animation.frames[0].disposal == 3) animation.frames[0].disposal = 2;
        std::vector<Rgb> expected = CompositedFrames(animation);
        for (size_t i = 0; i < frames.size(); ++i) EXPECT_TRUE(frames[i] == expected[i]) << "frame " << i;
        if (!c.pillow) continue;
        int width = 0, height = 0;
        std::vector<Rgb> pillow = PillowFrames(path, &width, &height);
        if (pillow.empty()) continue;   // Pillow gave no frames
        ASSERT_EQ(pillow.size(), frames.size());
        for (size_t i = 0; i < frames.size(); ++i) EXPECT_TRUE(frames[i] == pillow[i]) << "frame " << i << " as Pillow's";
    }
}

// Headless, the screens before and after the second frame, with the colours chosen from
// 600 (and with the negative on, I typed ahead): the first frame mapped to the chosen
// colours as the DAC shows them, the second drawn in them, none in indices of the colours
// before, each at least 45 dB blurred PSNR against its picture (or its complement).
TEST_F(GifAnimationColoursTest, TheScreensAroundTheSwitchShowNoIndicesOfTheFirstColours) {
    gifenc::Animation animation = OwnTables(3, 200, 320, 200, HueWheel);
    std::string path = WriteScratchFile("switch.gif", gifenc::EncodeAnimation(animation));
    std::vector<Rgb> originals = {FrameColours(animation.frames[0]), FrameColours(animation.frames[1])};
    for (const char* typed : {"", "~I "}) {
        SCOPED_TRACE(typed);
        std::string dir = ScratchDir();
        std::vector<std::string> shots;
        std::string keys = KeysWithShots(std::string(typed) + "shot wait:100 shot", dir, &shots);
        ProcessResult run = RunProgram("viewer", {path}, {"DOSPC_KEYS=" + keys, "TMPDIR=" + dir});
        EXPECT_EQ(run.status, 1) << run.err;
        ASSERT_EQ(shots.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            Picture shot = ReadPng(shots[i]);
            ASSERT_GE(shot.width, 320);
            Rgb shown = ShotColours(shot, 320, 200), original = originals[i];
            if (*typed != 0)
                for (uint8_t& c : original) c = static_cast<uint8_t>(255 - c);
            double psnr = BlurredPsnr(original, shown, 320, 200);
            RecordProperty(std::string(*typed ? "negative" : "screen") + std::to_string(i), std::to_string(psnr));
            EXPECT_GE(psnr, 45.0) << "screen " << i;
        }
    }
}

// Two frames in tables of 256 that use 100 colours each: 200 colours (with black 201)
// are on show, so every frame is exact though the tables bring 512.
TEST_F(GifAnimationColoursTest, FramesOfFewColoursAreExactWhateverTheTablesHold) {
    gifenc::Animation animation = OwnTables(2, 100, 160, 100, OwnTable);
    std::string path = WriteScratchFile("two.gif", gifenc::EncodeAnimation(animation));
    std::vector<Rgb> frames = PlayedFrames(path, 19, 2);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(gifAnimation.manyColours, 1);
    for (size_t i = 0; i < 2; ++i) EXPECT_TRUE(frames[i] == Shown(FrameColours(animation.frames[i]))) << "frame " << i;
}

// Three frames of 200 hues each, 600 colours in all, in the 256-colour mode.
TEST_F(GifAnimationColoursTest, SixHundredColoursShowAtLeast45DecibelsOnEveryFrame) {
    gifenc::Animation animation = OwnTables(3, 200, 320, 200, HueWheel);
    std::string path = WriteScratchFile("many.gif", gifenc::EncodeAnimation(animation));
    std::vector<Rgb> frames = PlayedFrames(path, 19, 3);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(gifAnimation.manyColours, 1);
    EXPECT_EQ(gifAnimation.diffusing, 1);
    std::vector<Rgb> originals;
    std::set<uint32_t> colours;
    for (const gifenc::Frame& frame : animation.frames) {
        originals.push_back(FrameColours(frame));
        for (size_t i = 0; i < originals.back().size(); i += 3)
            colours.insert(static_cast<uint32_t>(originals.back()[i] >> 2 << 12 | originals.back()[i + 1] >> 2 << 6 | originals.back()[i + 2] >> 2));
    }
    EXPECT_GE(colours.size(), 590u);
    for (size_t i = 0; i < frames.size(); ++i) {
        double psnr = BlurredPsnr(originals[i], frames[i], 320, 200);
        RecordProperty("frame" + std::to_string(i), std::to_string(psnr));
        EXPECT_GE(psnr, 45.0) << "frame " << i;
    }
}

// Only the pixels a screen shows count: two frames of 128 colours each on show (their
// tables bring 512), and a 257th colour that no screen shows: drawn past the screen's
// right edge, or the table's colour of the transparent index. Every frame is exact.
TEST_F(GifAnimationColoursTest, ColoursNoScreenShowsAreNotCounted) {
    struct Case {
        const char* name;
        gifenc::Frame second;
    };
    auto pattern = [](int x, int y) { return (x + 7 * y) % 128; };
    gifenc::Frame past = NumberedFrame(32, 0, 64, 32, 1000, [&](int x, int y) { return x < 32 ? pattern(x, y) : 200; });
    gifenc::Frame holes = NumberedFrame(0, 0, 64, 32, 1000, [&](int x, int y) { return x < 32 ? 200 : pattern(x, y); });
    holes.transparent = 200;
    for (const Case& c : {Case{"past-the-edge.gif", past}, Case{"transparent.gif", holes}}) {
        SCOPED_TRACE(c.name);
        gifenc::Animation animation;
        animation.width = 64;
        animation.height = 32;
        animation.frames = {NumberedFrame(0, 0, 64, 32, 0, pattern), c.second};
        std::string path = WriteScratchFile(c.name, gifenc::EncodeAnimation(animation));
        std::vector<Rgb> frames = PlayedFrames(path, 19, 2);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(gifAnimation.manyColours, 1);
        std::vector<Rgb> expected = CompositedFrames(animation);
        for (size_t i = 0; i < 2; ++i) EXPECT_TRUE(frames[i] == expected[i]) << "frame " << i;
    }
}

// Black counts where a screen shows it: 256 other colours drawn in a band at the top, and
// the rest of the screen black where the first frame leaves it uncovered, where its
// transparent pixels let it show, or where disposal 2 clears it. With black that makes
// 257 colours, so they are chosen, and the chosen keep black for it: the black stays
// black rather than taking the nearest of the 256.
TEST_F(GifAnimationColoursTest, BlackCountsWhereAScreenShowsIt) {
    auto band = [](int x, int y) { return (x + 9 * y) % 128; };
    auto overBlack = [&](int x, int y) { return y < 16 ? band(x, y) : 255; };
    gifenc::Frame top = NumberedFrame(0, 0, 64, 16, 150, band);
    gifenc::Frame whole = NumberedFrame(0, 0, 64, 48, 0, overBlack);
    gifenc::Frame holes = whole;
    holes.transparent = 255;
    gifenc::Frame cleared = NumberedFrame(0, 0, 64, 48, 0, [&](int x, int y) { return band(x, y % 16); });
    cleared.disposal = 2;
    struct Case {
        const char* name;
        gifenc::Frame first;
    };
    for (const Case& c : {Case{"uncovered.gif", NumberedFrame(0, 0, 64, 16, 0, band)}, Case{"holes.gif", holes},
                          Case{"cleared.gif", cleared}}) {
        SCOPED_TRACE(c.name);
        gifenc::Animation animation;
        animation.width = 64;
        animation.height = 48;
        animation.frames = {c.first, top};
        std::string path = WriteScratchFile(c.name, gifenc::EncodeAnimation(animation));
        std::vector<Rgb> frames = PlayedFrames(path, 19, 2);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(gifAnimation.manyColours, 1);
        const Rgb& last = frames[1];
        size_t black = static_cast<size_t>(std::count(last.begin() + 3 * 64 * 16, last.end(), 0));
        EXPECT_EQ(black, last.size() - 3 * 64 * 16) << "rows 16 to 47 all black";
    }
}

// Colours weigh the frames they stay on the screen: a ground of 200 colours drawn once,
// then 30 frames of a 16 x 16 sprite in 200 colours of its own, each over the one before.
// The sprites draw more pixels than the ground, but the ground stays in every frame:
// its colours are kept exactly, and it shows exactly in the last frame.
TEST_F(GifAnimationColoursTest, ColoursWeighTheFramesTheyStayOnTheScreen) {
    gifenc::Animation animation;
    animation.width = 64;
    animation.height = 48;
    animation.frames.push_back(NumberedFrame(0, 0, 64, 48, 0, [](int x, int y) { return (x + 13 * y) % 200; }));
    for (int f = 0; f < 30; ++f)
        animation.frames.push_back(NumberedFrame(0, 0, 16, 16, 1000, [f](int x, int y) { return (x + 16 * y + 7 * f) % 200; }));
    std::string path = WriteScratchFile("ground.gif", gifenc::EncodeAnimation(animation));
    std::vector<Rgb> frames = PlayedFrames(path, 19, animation.frames.size());
    ASSERT_EQ(frames.size(), animation.frames.size());
    EXPECT_EQ(gifAnimation.manyColours, 1);
    Rgb expected = CompositedFrames(animation).back();
    int wrong = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 16; x < 64; ++x)
            for (int c = 0; c < 3; ++c) {
                size_t at = 3 * (static_cast<size_t>(y) * 64 + static_cast<size_t>(x)) + static_cast<size_t>(c);
                wrong += frames.back()[at] != expected[at];
            }
    EXPECT_EQ(wrong, 0) << "the ground beside the sprite";
}

// D loads an animation of chosen colours again without diffusion, and again with it.
TEST_F(GifAnimationColoursTest, DTurnsAChosenAnimationsDiffusionOffAndOn) {
    gifenc::Animation animation = OwnTables(3, 200, 320, 200, HueWheel);
    std::string path = WriteScratchFile("many-d.gif", gifenc::EncodeAnimation(animation));
    std::string dir = ScratchDir();
    std::vector<std::string> shots;
    std::string keys = KeysWithShots("shot D shot D shot", dir, &shots);
    ProcessResult run = RunProgram("viewer", {path}, {"DOSPC_KEYS=" + keys, "TMPDIR=" + dir});
    EXPECT_EQ(run.status, 1) << run.err;
    ASSERT_EQ(shots.size(), 3u);
    Picture diffused = ReadPng(shots[0]), plain = ReadPng(shots[1]), again = ReadPng(shots[2]);
    ASSERT_GT(diffused.width, 0);
    EXPECT_FALSE(diffused == plain) << "D changes the picture";
    EXPECT_TRUE(diffused == again) << "and D again brings it back";
}

// The 20-frame scene in the 16-colour mode: each frame as close to its picture as the
// same picture as a 24-bit still in that mode, within 1 dB; its bands keep their colours.
TEST_F(GifAnimationColoursTest, SixteenColoursServeEachFrameAsAStillsDo) {
    gifenc::Animation animation = Scene();
    std::string path = WriteScratchFile("vga.gif", gifenc::EncodeAnimation(animation));
    std::vector<Rgb> frames = PlayedFrames(path, 18, 20);
    ASSERT_EQ(frames.size(), 20u);
    std::vector<Rgb> originals, stills;
    for (size_t i = 0; i < frames.size(); ++i) {
        originals.push_back(FrameColours(animation.frames[i]));
        std::string still = WriteScratchFile("still" + std::to_string(i) + ".bmp", Bmp24(originals.back(), 640, 480));
        std::vector<Rgb> shown = PlayedFrames(still, 18, 1);
        ASSERT_EQ(shown.size(), 1u);
        stills.push_back(shown[0]);
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        double ours = BlurredPsnr(originals[i], frames[i], 640, 480), still = BlurredPsnr(originals[i], stills[i], 640, 480);
        RecordProperty("frame" + std::to_string(i), std::to_string(ours) + " still " + std::to_string(still));
        EXPECT_GE(ours, still - 1.0) << "frame " << i;
    }
    // The bands, on average over a square of each, within a DAC step or two of their colours.
    for (int band = 0; band < 6; ++band) {
        int sums[2][3] = {};
        for (int y = 45 + 30 * band; y < 65 + 30 * band; ++y)
            for (int x = 500; x < 520; ++x)
                for (int c = 0; c < 3; ++c) {
                    size_t at = 3 * (static_cast<size_t>(y) * 640 + x) + static_cast<size_t>(c);
                    sums[0][c] += frames[19][at];
                    sums[1][c] += originals[19][at];
                }
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(sums[0][c] / 400, sums[1][c] / 400, 8) << "band " << band;
    }
}

// A screen of no height (or no width) takes the size that holds its first frame, and
// plays frame for frame as Pillow composes it.
TEST_F(GifAnimationColoursTest, AScreenWithoutASizeTakesTheFirstFramesSize) {
    struct Case {
        const char* name;
        int width, height;
    };
    for (const Case& c : {Case{"no-height.gif", 48, 0}, Case{"no-width.gif", 0, 32}}) {
        SCOPED_TRACE(c.name);
        gifenc::Animation animation;
        animation.width = c.width;
        animation.height = c.height;
        animation.bits = 2;
        animation.palette = {203, 28, 28, 28, 203, 28, 28, 28, 203, 251, 251, 251};   // 6-bit values exactly
        gifenc::Frame first;
        first.left = 0;
        first.top = 0;
        first.width = 48;
        first.height = 32;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 48; ++x) first.pixels.push_back(static_cast<uint8_t>((x / 8 + y / 8) % 3));
        gifenc::Frame second;
        second.left = 8;
        second.top = 4;
        second.width = 16;
        second.height = 12;
        second.pixels.assign(16 * 12, 3);
        animation.frames = {first, second};
        std::string path = WriteScratchFile(c.name, gifenc::EncodeAnimation(animation));
        std::vector<Rgb> frames = PlayedFrames(path, 19, 2);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(imageInfo.width, 48);
        EXPECT_EQ(imageInfo.height, 32);
        int width = 0, height = 0;
        std::vector<Rgb> pillow = PillowFrames(path, &width, &height);
        if (pillow.empty()) GTEST_SKIP() << "Pillow gave no frames";
        EXPECT_EQ(pillow.size(), 2u);
        ASSERT_EQ(width, 48);
        ASSERT_EQ(height, 32);
        ASSERT_GE(pillow.size(), 2u);
        for (size_t i = 0; i < 2; ++i)
            EXPECT_TRUE(frames[i] == pillow[i]) << "frame " << i;
    }
}

// Counts past 16 bits: 65,536 frames play as an animation, and a damaged last frame of
// 100,000 is named by its number and the right count.
TEST_F(GifAnimationColoursTest, FrameCountsPastSixteenBits) {
    for (uint32_t total : {65536u, 100000u}) {
        SCOPED_TRACE(total);
        gifenc::Animation animation;
        animation.width = 2;
        animation.height = 1;
        animation.bits = 2;
        animation.palette = {0, 0, 0, 250, 0, 0, 0, 250, 0, 0, 0, 250};
        animation.loops = -1;
        gifenc::Frame frame;
        frame.width = 2;
        frame.height = 1;
        frame.delay = 1;
        for (uint32_t i = 0; i + 1 < total; ++i) {
            frame.pixels = {static_cast<uint8_t>(1 + i % 3), static_cast<uint8_t>(1 + (i + 1) % 3)};
            animation.frames.push_back(frame);
        }
        gifenc::Frame wide;   // wider than this viewer decodes: skipped with its reason
        wide.width = 32768;
        wide.height = 1;
        wide.pixels.assign(32768, 1);
        animation.frames.push_back(wide);
        std::string path = WriteScratchFile("count.gif", gifenc::EncodeAnimation(animation));
        std::vector<Rgb> frames = PlayedFrames(path, 19, 3);
        ASSERT_EQ(frames.size(), 3u);
        EXPECT_EQ(gifAnimation.frameCount, total);
        EXPECT_FALSE(frames[1] == frames[2]);
        uint32_t played = 3;
        while (AdvanceGifAnimation()) ++played;
        EXPECT_EQ(played, total);
        char reason[160];
        snprintf(reason, sizeof reason, "GIF frame %u of %u is 32768 x 1 pixels, which this viewer cannot decode; it is skipped",
                 total, total);
        EXPECT_STREQ(loadReason, reason);
    }
}

// A frame of disposal 3 as large as a screen of 2100 x 2100: what it covers is kept in
// the work file rather than in as much memory again, and comes back when it is disposed
// of, with the screen in memory and in the work file alike.
TEST_F(GifAnimationColoursTest, ALargeFrameOfDisposalThreeIsKeptInTheWorkFile) {
    gifenc::Animation animation;
    animation.width = 2100;
    animation.height = 2100;
    animation.bits = 2;
    animation.palette = {0, 0, 0, 203, 28, 28, 28, 203, 28, 28, 28, 203};
    gifenc::Frame ground;
    ground.width = 2100;
    ground.height = 2100;
    ground.pixels.assign(2100u * 2100u, 1);
    ground.pixels[5 * 2100 + 2000] = 3;
    gifenc::Frame cover = ground;
    cover.pixels.assign(2100u * 2100u, 2);
    cover.disposal = 3;
    gifenc::Frame corner;
    corner.width = 8;
    corner.height = 8;
    corner.pixels.assign(64, 3);
    animation.frames = {ground, cover, corner};
    std::string path = WriteScratchFile("large-restore.gif", gifenc::EncodeAnimation(animation));
    for (const char* memory : {"", "2000"}) {   // the screen in memory, then in the work file
        SCOPED_TRACE(memory);
        ResetMachine();
        if (*memory != 0) PlatformConfigureForTest("MEMORY_KB", memory);
        SetImagePaths(path, ScratchDir() + "/vwrtmp.$$$");
        _setvideomode(19);
        ASSERT_EQ(LoadImage(19, 1), LoadDone) << loadReason;
        EXPECT_EQ(rowStore.memoryBlock == nullptr, *memory != 0);
        ASSERT_EQ(AdvanceGifAnimation(), 1);
        EXPECT_EQ(gifAnimation.savedInFile, 1);
        EXPECT_EQ(FetchStoredRow(1000)[1000], FetchStoredRow(0)[0]);   // all the second frame's colour
        ASSERT_EQ(AdvanceGifAnimation(), 1);
        std::vector<uint8_t> row0(FetchStoredRow(0), FetchStoredRow(0) + 2100);
        std::vector<uint8_t> row5(FetchStoredRow(5), FetchStoredRow(5) + 2100);
        uint8_t first = row0[100], third = row0[0];
        EXPECT_NE(first, third);
        EXPECT_EQ(row5[2000], third);   // the first frame's pixel came back
        EXPECT_EQ(row5[1999], first);
        EXPECT_EQ(std::vector<uint8_t>(FetchStoredRow(2099), FetchStoredRow(2099) + 2100), std::vector<uint8_t>(2100, first));
    }
}

}  // namespace
