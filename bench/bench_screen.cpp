// Time of one rendering of the emulated screen (what a front end does per presented
// frame) in each mode.
//   bench_screen [seconds per mode, default 0.2]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/frontend.h"
#include "platform/graph.h"
#include "platform/testing.h"

// Sets up adapter and mode pairs in turn, renders each screen repeatedly into one shared pixel
// buffer until its time budget is spent, and prints the mean. A mode that cannot be set gets no
// row.
int main(int argc, char** argv) {
    double budget = argc > 1 ? atof(argv[1]) : 0.2;
    const struct { const char* adapter; int16_t mode; } modes[] = {
        {"vga", 3},  {"vga", 6},  {"vga", 13}, {"vga", 14},       {"vga", 16},
        {"vga", 17}, {"vga", 18}, {"vga", 19}, {"ega-mono", 15}, {"hercules", 8},
    };
    printf("%-5s %9s %12s\n", "mode", "size", "render us");
    std::vector<uint32_t> pixels;
    for (const auto& m : modes) {
        PlatformConfigureForTest("ADAPTER", m.adapter);
        if (_setvideomode(m.mode) == 0) continue;
        ScreenShape shape = CurrentScreenShape();
        pixels.assign(static_cast<size_t>(shape.width) * shape.height, 0);
        // Left untimed, so that work done only on the first rendering after a mode change stays
        // out of the mean.
        RenderScreen(pixels.data());
        int calls = 0;
        auto start = std::chrono::steady_clock::now();
        double elapsed = 0;
        // The test comes last, so even a budget of 0 gives one call to divide by.
        do {
            RenderScreen(pixels.data());
            ++calls;
            elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        } while (elapsed < budget);
        // Seconds become microseconds a call: 0.2 s over 400 calls prints 500.0.
        printf("%-5d %4dx%-4d %12.1f\n", m.mode, shape.width, shape.height, elapsed / calls * 1e6);
    }
    return 0;
}
