// Cost of one full frame of the terminal front end, drawn as half blocks, as a sixel
// image and as a kitty image: bytes written and time to build them, for three screens
// (640 x 480 x 16 in large blocks of colour, 640 x 480 x 16 with every pixel unlike its
// neighbours, 320 x 200 x 256 with all 256 colours) in two terminal sizes.
//   bench_terminal [seconds per case, default 0.3]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/frontend.h"
#include "platform/graph.h"
#include "frontends/testing.h"
#include "platform/testing.h"

namespace {

struct Screen {
    const char* name;
    int16_t mode;
};
const Screen screens[] = {
    {"640x480x16 blocks", 18},
    {"640x480x16 dither", 18},
    {"320x200x256 ramp", 19},
};

struct TerminalSize {
    const char* name;
    int columns, rows, cellWidth, cellHeight;
};
const TerminalSize sizes[] = {
    {"100x40 cells of 8x16", 100, 40, 8, 16},
    {"240x67 cells of 8x16", 240, 67, 8, 16},
};

void DrawScreen(int which) {
    int16_t width = which == 2 ? 320 : 640, height = which == 2 ? 200 : 480;
    if (which == 2) {
        for (int i = 0; i < 256; i++) {
            int32_t red = i & 63, green = (i * 3) & 63, blue = 63 - (i & 63);
            _remappalette(int16_t(i), red | green << 8 | blue << 16);
        }
    }
    for (int16_t y = 0; y < height; y++) {
        for (int16_t x = 0; x < width; x++) {
            int colour;
            if (which == 0) colour = (x / 80 + 3 * (y / 80)) % 16;
            else if (which == 1) colour = (x * 7 + y * 13 + (x * y) % 5) & 15;
            else colour = (x + y) * 255 / (320 + 200) ^ ((x ^ y) & 3);
            _setcolor(int16_t(colour));
            _setpixel(x, y);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    double budget = argc > 1 ? atof(argv[1]) : 0.3;
    printf("%-20s %-22s %-7s %12s %10s %8s\n", "screen", "terminal", "output", "bytes", "ms", "x blocks");
    for (int which = 0; which < 3; which++) {
        PlatformConfigureForTest("ADAPTER", "vga");
        if (_setvideomode(screens[which].mode) == 0) return 1;
        DrawScreen(which);
        for (const TerminalSize& size : sizes) {
            double blocksMs = 0;
            for (const char* graphics : {"blocks", "sixel", "kitty"}) {
                size_t bytes = TerminalFrameForTest(graphics, size.columns, size.rows, size.cellWidth,
                                                    size.cellHeight).size();
                int calls = 0;
                auto start = std::chrono::steady_clock::now();
                double elapsed = 0;
                do {
                    TerminalFrameForTest(graphics, size.columns, size.rows, size.cellWidth, size.cellHeight);
                    ++calls;
                    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                } while (elapsed < budget);
                double ms = elapsed / calls * 1e3;
                if (std::string(graphics) == "blocks") blocksMs = ms;
                printf("%-20s %-22s %-7s %12zu %10.2f %8.1f\n", screens[which].name, size.name, graphics,
                       bytes, ms, ms / blocksMs);
            }
        }
    }
    return 0;
}
