// The I key's negative: where the viewer chose the colours (a true-colour photo, an
// animation, the thumbnail index, a paletted image whose colours D chose) every pixel of
// the screen becomes the complement of what it showed; a picture in its own palette has
// its indices inverted, its DAC left as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/image/colour_images.h"
#include "tests/shell/key_runs.h"
#include "tests/support.h"
#include "tests/view/gif_fixture.h"

namespace {

using browsetest::KeyRun;
using browsetest::RunWithKeys;
using colourtest::Put16;
using colourtest::Put32;

// A 24-bit Windows bitmap, rows bottom first, of thousands of colours.
std::vector<uint8_t> SmoothBmp24(int width, int height) {
    uint32_t rowBytes = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    std::vector<uint8_t> out = {'B', 'M'};
    for (uint32_t v : {54 + rowBytes * height, 0u, 54u, 40u, static_cast<uint32_t>(width), static_cast<uint32_t>(height)})
        Put32(out, v);
    Put16(out, 1);
    Put16(out, 24);
    for (uint32_t v : {0u, rowBytes * height, 2835u, 2835u, 0u, 0u}) Put32(out, v);
    for (int y = height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(rowBytes, 0);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<uint8_t>((x + y) / 2);   // blue
            row[3 * x + 1] = static_cast<uint8_t>(y * 255 / height);
            row[3 * x + 2] = static_cast<uint8_t>(x * 255 / width);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// An animation of two frames with tables of their own, more colours together than
// one table holds.
std::string TwoTableAnimation() {
    gifenc::Animation animation;
    animation.width = 64;
    animation.height = 48;
    animation.loops = 0;
    for (int f = 0; f < 2; ++f) {
        gifenc::Frame frame;
        frame.width = 64;
        frame.height = 48;
        frame.bits = 8;
        for (int i = 0; i < 256; ++i) {
            frame.palette.push_back(static_cast<uint8_t>(f == 0 ? i : 255 - i));
            frame.palette.push_back(static_cast<uint8_t>((i * 7) & 255));
            frame.palette.push_back(static_cast<uint8_t>(f * 100 + i / 3));
        }
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) frame.pixels.push_back(static_cast<uint8_t>((x * 4 + y) & 255));
        animation.frames.push_back(frame);
    }
    return WriteScratchFile("two-tables.gif", gifenc::EncodeAnimation(animation));
}

// Every pixel of `after` is the complement of the one `before` showed, within a DAC step.
void ExpectComplement(const Picture& before, const Picture& after, const std::string& what) {
    ASSERT_EQ(before.width, after.width) << what;
    ASSERT_EQ(before.height, after.height) << what;
    int differing = 0;
    for (int y = 0; y < before.height; ++y)
        for (int x = 0; x < before.width; ++x) {
            uint32_t a = before.At(x, y), b = after.At(x, y);
            for (int shift = 0; shift < 24; shift += 8) {
                int want = 255 - static_cast<int>((a >> shift) & 255), got = static_cast<int>((b >> shift) & 255);
                if (std::abs(want - got) > 4 && differing++ < 5)
                    ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") " << std::hex << a << " became " << b;
            }
        }
    EXPECT_EQ(differing, 0) << what;
}

TEST(Negative, ChosenColoursTurnIntoTheirComplementsPixelForPixel) {
    std::string photo = WriteScratchFile("photo.bmp", SmoothBmp24(320, 200));
    KeyRun run = RunWithKeys({photo}, "shot I shot I shot F6 shot I shot F1 x shot");
    ASSERT_EQ(run.shots.size(), 6u);
    ExpectComplement(run.shots[0], run.shots[1], "true colour in 256 colours");
    EXPECT_TRUE(run.shots[2] == run.shots[0]) << "I again: the picture as it was";
    ExpectComplement(run.shots[3], run.shots[4], "true colour in 16 colours");
    EXPECT_TRUE(run.shots[5] == run.shots[4]) << "after the help, the negative is shown again";

    KeyRun animation = RunWithKeys({TwoTableAnimation()}, "A shot I shot");
    ASSERT_EQ(animation.shots.size(), 2u);
    ExpectComplement(animation.shots[0], animation.shots[1], "animation");

    std::string a = WriteScratchFile("a.bmp", SmoothBmp24(200, 150));
    std::string b = browsetest::Numbered(3);
    KeyRun index = RunWithKeys({a, b}, "Enter shot I shot Right shot");
    ASSERT_EQ(index.shots.size(), 3u);
    ExpectComplement(index.shots[0], index.shots[1], "index");
    Picture moved = RunWithKeys({a, b}, "Enter Right shot").shots.at(0);
    ExpectComplement(moved, index.shots[2], "index after a move");
}

TEST(Negative, AChosenPaletteImageTurnsToComplementsAndAnOwnPaletteInvertsIndices) {
    GifPicture picture = PatternPicture(640, 480, 8);
    std::string gif = WriteScratchFile("pattern.gif", EncodeGif(picture));
    KeyRun chosen = RunWithKeys({gif}, "D shot I shot");
    ASSERT_EQ(chosen.shots.size(), 2u);
    ExpectComplement(chosen.shots[0], chosen.shots[1], "colours D chose");

    // The same picture in 256 colours keeps its own palette: index v shows as 255 - v.
    GifPicture small = PatternPicture(320, 200, 8);
    KeyRun own = RunWithKeys({WriteScratchFile("small.gif", EncodeGif(small))}, "I shot");
    ASSERT_EQ(own.shots.size(), 1u);
    for (int y = 0; y < 200; y += 7)
        for (int x = 0; x < 320; x += 5) {
            const uint8_t* c = small.rgb.data() + 3 * (255 - small.at(x, y));
            uint32_t want = 0;
            for (int k = 0; k < 3; ++k) want = want << 8 | ((c[k] >> 2) << 2 | (c[k] >> 6));
            ASSERT_EQ(own.shots[0].At(x, y) & 0xFFFFFF, want) << x << ", " << y;
        }
}

}  // namespace
