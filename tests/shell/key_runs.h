#pragma once
// Runs of the viewer with a key script and screenshots, and the small pictures and the
// text read back from them that the browsing and index tests share.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/image/colour_images.h"
#include "tests/support.h"

extern const uint8_t font8x16[256 * 16];

namespace browsetest {

using namespace colourtest;

// A picture of one colour: 8 bits, the colour index 1 bright red, 0 black.
inline std::vector<uint8_t> Solid(int width, int height, PaletteEntry colour) {
    std::vector<PaletteEntry> colours(256, PaletteEntry{});
    colours[1] = colour;
    return Bmp(8, width, height, colours, [](int, int) { return uint8_t(1); });
}

// Small 16-colour pictures that differ from each other.
inline std::string Numbered(int n) {
    std::vector<PaletteEntry> colours(16);
    for (int i = 0; i < 16; ++i) colours[i] = PaletteEntry{uint8_t(i * 4), uint8_t(63 - i * 4), uint8_t((i * 23) % 64)};
    return WriteScratchFile("n" + std::to_string(n) + ".bmp",
                            Bmp(4, 40 + n, 30, colours, [n](int x, int y) { return uint8_t((x / 4 + y / 4 + n) % 16); }));
}

inline std::string RefusedGif() {
    return WriteScratchFile("refused.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ',', 0, 0, 0, 0, 0, 0, 1, 0, 0});   // 0 wide
}

struct KeyRun {
    ProcessResult result;
    std::vector<Picture> shots;
};

inline KeyRun RunWithKeys(const std::vector<std::string>& args, const std::string& script, std::string tmp = "") {
    std::string dir = ScratchDir();
    if (tmp.empty()) tmp = dir;
    std::vector<std::string> paths;
    std::string keys = KeysWithShots(script, dir, &paths);
    KeyRun run;
    run.result = RunProgram("viewer", args, {"DOSPC_KEYS=" + keys, "TMPDIR=" + tmp});
    for (const std::string& path : paths) {
        run.shots.push_back(ReadPng(path));
        EXPECT_GT(run.shots.back().width, 0) << "no screenshot " << path << ": " << run.result.err;
    }
    return run;
}

inline Picture Alone(const std::string& image) { return RunWithKeys({image}, "shot").shots.at(0); }

// The text of one row of 8 x 16 cells from a left edge, read back glyph by glyph (lit
// pixels are those unlike the row's first pixel); trailing spaces dropped.
inline std::string TextAt(const Picture& picture, int top, int left, int columns) {
    std::string text;
    uint32_t background = picture.At(left, top);
    for (int column = 0; column < columns; ++column) {
        char found = '?';
        for (int c = 32; c < 127; ++c) {
            bool same = true;
            for (int y = 0; y < 16 && same; ++y)
                for (int x = 0; x < 8 && same; ++x) {
                    bool lit = picture.At(left + column * 8 + x, top + y) != background;
                    same = lit == ((font8x16[16 * c + y] & (0x80 >> x)) != 0);
                }
            if (same) {
                found = static_cast<char>(c);
                break;
            }
        }
        text += found;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The text of the bottom text row of a 16-line-font screenshot, its leading space dropped.
inline std::string BottomText(const Picture& picture) {
    std::string text = TextAt(picture, picture.height - 16, 0, picture.width / 8);
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    return text;
}

inline bool Lit(const Picture& p, int x, int y) { return (p.At(x, y) & 0xFFFFFF) != 0; }

}  // namespace browsetest
