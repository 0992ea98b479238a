// The terminal's pictures of a direct-colour screen: a sixel image with 256 registers
// chosen for its colours, each pixel shown in the register nearest it; the kitty image
// and the half blocks with every pixel's 24-bit colour. The pictures are read back (a
// small sixel reader; base64 and zlib for kitty) and compared with the screen.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontends/testing.h"
#include "platform/frontend.h"
#include "platform/graph.h"
#include "platform/testing.h"

namespace {

struct SixelPicture {
    int width = 0, height = 0;
    int registers = 0;                 // colour registers defined
    std::vector<int64_t> pixels;       // 0x00RRGGBB, -1 where nothing was drawn
};

int ReadNumber(const std::string& text, size_t& at) {
    int value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') value = value * 10 + (text[at++] - '0');
    return value;
}

// The first sixel image of the output (DCS ... q ... ST).
SixelPicture ReadSixel(const std::string& out) {
    SixelPicture picture;
    size_t at = out.find("\x1bP");
    if (at == std::string::npos) return picture;
    at = out.find('q', at) + 1;
    std::vector<uint32_t> colours(256, 0);
    std::vector<int> defined(256, 0);
    int colour = 0, x = 0, y = 0;
    auto paint = [&](int bits, int count) {
        for (int i = 0; i < count; i++, x++)
            for (int k = 0; k < 6; k++)
                if ((bits >> k) & 1 && x < picture.width && y + k < picture.height)
                    picture.pixels[size_t(y + k) * size_t(picture.width) + size_t(x)] = colours[size_t(colour)];
    };
    while (at < out.size() && out[at] != '\x1b') {
        char c = out[at++];
        if (c == '"') {
            ReadNumber(out, at), at++;
            ReadNumber(out, at), at++;
            picture.width = ReadNumber(out, at);
            at++;
            picture.height = ReadNumber(out, at);
            picture.pixels.assign(size_t(picture.width) * size_t(picture.height), -1);
        } else if (c == '#') {
            colour = ReadNumber(out, at) & 255;
            if (at < out.size() && out[at] == ';') {
                at++;
                ReadNumber(out, at);   // 2: RGB in percent
                uint32_t rgb = 0;
                for (int k = 0; k < 3; k++) {
                    at++;
                    rgb = rgb << 8 | uint32_t((ReadNumber(out, at) * 255 + 50) / 100);
                }
                colours[size_t(colour)] = rgb;
                if (!defined[size_t(colour)]) picture.registers++;
                defined[size_t(colour)] = 1;
            }
        } else if (c == '!') {
            int count = ReadNumber(out, at);
            paint(out[at++] - 63, count);
        } else if (c == '$') {
            x = 0;
        } else if (c == '-') {
            x = 0;
            y += 6;
        } else if (c >= 63 && c <= 126) {
            paint(c - 63, 1);
        }
    }
    return picture;
}

// How far the picture's pixels are from the screen's, per component.
struct Difference {
    int undrawn = 0;
    double mean = 0;
    int worst = 0;
};
Difference Compare(const SixelPicture& picture, const std::vector<uint32_t>& screen) {
    Difference difference;
    int64_t error = 0;
    for (size_t i = 0; i < screen.size(); i++) {
        if (picture.pixels[i] < 0) {
            difference.undrawn++;
            continue;
        }
        for (int shift : {16, 8, 0}) {
            int d = std::abs(int((picture.pixels[i] >> shift) & 0xFF) - int((screen[i] >> shift) & 0xFF));
            error += d;
            if (d > difference.worst) difference.worst = d;
        }
    }
    difference.mean = double(error) / (3.0 * double(screen.size()));
    return difference;
}

// The pixels of the first kitty image of the output (f=24, compressed, in chunks of
// base64), as 0x00RRGGBB; empty when there is none.
std::vector<int64_t> ReadKitty(const std::string& out, int* width, int* height) {
    std::string payload;
    size_t at = 0;
    *width = *height = 0;
    while ((at = out.find("\x1b_G", at)) != std::string::npos) {
        size_t semicolon = out.find(';', at), end = out.find("\x1b\\", at);
        std::string control = out.substr(at + 3, semicolon - at - 3);
        if (control.rfind("a=T", 0) == 0) {
            size_t s = control.find("s="), v = control.find("v=");
            *width = atoi(control.c_str() + s + 2);
            *height = atoi(control.c_str() + v + 2);
        }
        if (control.find("a=d") == std::string::npos) payload += out.substr(semicolon + 1, end - semicolon - 1);
        at = end;
        if (control.find("m=0") != std::string::npos && !payload.empty()) break;
    }
    std::vector<uint8_t> packed;
    uint32_t group = 0;
    int bits = 0;
    for (char c : payload) {
        const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* digit = c ? strchr(digits, c) : nullptr;
        if (!digit) continue;
        group = group << 6 | uint32_t(digit - digits);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            packed.push_back(uint8_t(group >> bits));
        }
    }
    std::vector<uint8_t> rgb(size_t(*width) * size_t(*height) * 3);
    uLongf length = uLongf(rgb.size());
    std::vector<int64_t> pixels;
    if (rgb.empty() || uncompress(rgb.data(), &length, packed.data(), uLong(packed.size())) != Z_OK) return pixels;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) pixels.push_back(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
    return pixels;
}

// A 640 x 480 screen of the Super VGA mode `mode`, each pixel the value pixelAt gives
// (bytesPerPixel bytes, low first); the screen as shown.
std::vector<uint32_t> PaintScreen(int16_t mode, int bytesPerPixel, uint32_t (*pixelAt)(int x, int y)) {
    PlatformConfigureForTest("ADAPTER", "svga");
    EXPECT_NE(_setvideomode(mode), 0);
    int widthField = 640 * 8 * bytesPerPixel;
    std::vector<uint8_t> row(4 + 640 * static_cast<size_t>(bytesPerPixel));
    row[0] = static_cast<uint8_t>(widthField);
    row[1] = static_cast<uint8_t>(widthField >> 8);
    row[2] = 1;
    for (int y = 0; y < 480; y++) {
        for (int x = 0; x < 640; x++)
            for (int k = 0; k < bytesPerPixel; k++)
                row[4 + static_cast<size_t>(bytesPerPixel * x + k)] = static_cast<uint8_t>(pixelAt(x, y) >> (8 * k));
        _putimage(0, static_cast<int16_t>(y), row.data(), _GPSET);
    }
    std::vector<uint32_t> screen(640 * 480);
    RenderScreen(screen.data());
    return screen;
}

// 80 x 30 cells of 8 x 16 pixels above the row a sixel terminal keeps free: the picture
// at one pixel a screen pixel.
SixelPicture SixelFrame() { return ReadSixel(TerminalFrameForTest("sixel", 80, 31, 8, 16)); }

// A screen of 16M colours in smooth ramps, more colours than any register set.
TEST(TerminalDirectColour, SixelOfADirectColourScreenChoosesItsRegisters) {
    std::vector<uint32_t> screen = PaintScreen(0x112, 3, [](int x, int y) {
        return uint32_t(x * 255 / 639) << 16 | uint32_t(y * 255 / 479) << 8 | uint32_t((x + y) * 255 / 1119);
    });
    SixelPicture picture = SixelFrame();
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    EXPECT_EQ(picture.registers, 256);
    Difference difference = Compare(picture, screen);
    EXPECT_EQ(difference.undrawn, 0);
    EXPECT_LT(difference.mean, 8.0) << "mean error per component";
    EXPECT_LT(difference.worst, 48) << "largest error of a component";
}

// Kitty carries every pixel's colour: the 16M screen comes back exactly.
TEST(TerminalDirectColour, KittyOfADirectColourScreenIsExact) {
    std::vector<uint32_t> screen = PaintScreen(0x112, 3, [](int x, int y) {
        return uint32_t(x * 255 / 639) << 16 | uint32_t(y * 255 / 479) << 8 | uint32_t((x ^ y) & 255);
    });
    int width = 0, height = 0;
    std::vector<int64_t> shown = ReadKitty(TerminalFrameForTest("kitty", 80, 30, 8, 16), &width, &height);
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    ASSERT_EQ(shown.size(), screen.size());
    size_t wrong = 0;
    for (size_t i = 0; i < screen.size(); i++) wrong += shown[i] != screen[i];
    EXPECT_EQ(wrong, 0u);
}

// Half blocks are 24-bit colour too: a screen of 8 x 8 blocks, each of its own colour
// (4800 of them), shown on 80 x 30 cells gives each half cell its block's colour.
TEST(TerminalDirectColour, HalfBlocksOfADirectColourScreenKeepEveryColour) {
    PaintScreen(0x112, 3, [](int x, int y) {
        uint32_t block = uint32_t(y / 8 * 80 + x / 8);
        return (block * 2654435761u) & 0xFFFFFF;
    });
    const std::string& out = TerminalFrameForTest("blocks", 80, 30, 8, 16);
    std::vector<uint32_t> used;
    for (size_t at = 0; (at = out.find(";2;", at)) != std::string::npos;) {
        at += 3;
        uint32_t rgb = 0;
        for (int k = 0; k < 3; k++, at++) rgb = rgb << 8 | uint32_t(ReadNumber(out, at));
        used.push_back(rgb);
    }
    std::sort(used.begin(), used.end());
    size_t missing = 0;
    for (uint32_t block = 0; block < 80 * 60; block++)
        missing += !std::binary_search(used.begin(), used.end(), (block * 2654435761u) & 0xFFFFFF);
    EXPECT_EQ(missing, 0u);
}

// A screen of 256 colours or fewer keeps its colours exactly, as before.
TEST(TerminalDirectColour, SixelOfAPaletteScreenKeepsItsColours) {
    std::vector<uint32_t> screen =
        PaintScreen(0x101, 1, [](int x, int y) { return uint32_t((x / 40 + y / 30 * 16) & 255); });
    SixelPicture picture = SixelFrame();
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    Difference difference = Compare(picture, screen);
    EXPECT_EQ(difference.undrawn, 0);
    EXPECT_LE(difference.worst, 2) << "the registers are in percent";
}

}  // namespace
