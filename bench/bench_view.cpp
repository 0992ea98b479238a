// Full-screen redraw time of the view in every mode, for rotation 0 and 1 and zoom
// levels -4, 0 and 4, against two plain copies of as many bytes as the screen holds:
// memory to memory ("memcpy"), and the same screen rows written by the platform's
// own output calls from ready data ("floor": VideoMemoryCopy in the 256-colour mode,
// _putimage of packed rows elsewhere), which no drawing can undercut.
//   bench_view [seconds per case, default 0.2] [mode]   (BENCH_CASE=rotation*100+zoom+50: one case)
// Each case shows an image that exactly fills the screen at its zoom level.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "load/load.h"
#include "image/row_store.h"
#include "image/video_mode.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/testing.h"
#include "view/view_state.h"

namespace {

using Clock = std::chrono::steady_clock;


struct ModeCase {
    const char* adapter;
    int16_t mode;
};
const ModeCase modes[] = {
    {"vga", 6}, {"vga", 13}, {"vga", 14}, {"vga", 17}, {"vga", 18}, {"vga", 19},
    {"ega-mono", 15}, {"hercules", 8}, {"svga", 0x101}, {"svga", 0x111}, {"svga", 0x118},
};

// Seconds per call of `work`, repeated until `budget` seconds have passed.
template <typename Work>
double TimePerCall(double budget, Work work) {
    work();   // warm the caches and the read window
    int calls = 0;
    Clock::time_point start = Clock::now();
    double elapsed = 0;
    do {
        work();
        ++calls;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < budget);
    return elapsed / calls;
}

// A row store in one memory block, as a load that got its block leaves it.
int FillStore(uint16_t width, uint16_t height) {
    ReleaseLoad();
    imageInfo.width = static_cast<int16_t>(width);
    imageInfo.height = static_cast<int16_t>(height);
    imageInfo.rowLength = width;
    imageInfo.bitsPerPixel = 4;
    // A direct-colour mode stores 2 or 3 bytes a pixel.
    uint32_t pixelBytes = static_cast<uint32_t>(DisplayPixelBytes());
    rowStore.rowBytes = static_cast<uint16_t>(width * pixelBytes);
    rowStore.storeSize = rowStore.rowBytes * static_cast<uint32_t>(height) + StoreSignatureLength;
    rowStore.memoryBlock = DosAllocateMemory((rowStore.storeSize + 15) / 16);
    rowStore.readBuffer = static_cast<uint8_t*>(FarMalloc(ReadBufferSize));
    if (!rowStore.memoryBlock || !rowStore.readBuffer) return 0;
    // The transformed rows of a screen as wide as the Super VGA's, in its bytes a pixel.
    if (SizeRowBuffers(static_cast<int16_t>(width)) != LoadContinue) return 0;
    memcpy(rowStore.memoryBlock, "MSTSM", StoreSignatureLength);
    uint8_t* pixels = rowStore.memoryBlock + StoreSignatureLength;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width * pixelBytes; ++x) pixels[y * width * pixelBytes + x] = static_cast<uint8_t>((x / 3 + y) & 15);
    rowStore.windowStart = 0;
    rowStore.bytesHeld = 0;
    return 1;
}

// The view of an image that fills the screen exactly at this zoom and rotation.
int SetView(uint16_t rotation, int16_t zoom) {
    int32_t across = displayInfo.screenWidth, down = displayInfo.screenHeight;
    if (rotation & 1) std::swap(across, down);
    int32_t scale = zoom > 0 ? zoom : 1, shrink = zoom < 0 ? -zoom : 1;
    uint16_t width = static_cast<uint16_t>((across * shrink + scale - 1) / scale);
    uint16_t height = static_cast<uint16_t>((down * shrink + scale - 1) / scale);
    if (!FillStore(width, height)) return 0;
    ViewState& v = viewState;
    v = ViewState{};
    v.scrollStep = 25;
    v.imageWidth = width;
    v.imageHeight = height;
    v.rotation = rotation;
    v.zoomLevel = zoom;
    v.scaledWidth = static_cast<int16_t>(width * scale / shrink);
    v.scaledHeight = static_cast<int16_t>(height * scale / shrink);
    return 1;
}

// The platform's least work for a full screen: every screen row written once from
// ready data by the call the row or direct path uses.
double FloorTime(double budget, std::vector<uint8_t>& image) {
    int16_t width = displayInfo.screenWidth, height = displayInfo.screenHeight;
    if (displayInfo.bitsPerPixel == 8 && width == 320) {
        image.assign(static_cast<size_t>(width), 7);
        return TimePerCall(budget, [&] {
            for (int16_t y = 0; y < height; ++y)
                VideoMemoryCopy(static_cast<uint16_t>(y * width), image.data(), static_cast<uint16_t>(width));
        });
    }
    uint16_t planes = displayInfo.bitsPerPixel == 1 ? 1 : displayInfo.bitsPerPixel == 2 ? 2 : 4;
    size_t bytes = static_cast<size_t>(planes) * ((width + 7) / 8);
    if (displayInfo.bitsPerPixel >= 8) bytes = static_cast<size_t>(width) * DisplayPixelBytes();
    image.assign(4 + bytes, 0x5A);
    uint16_t blitWidth = RowImageWidth(static_cast<uint16_t>(width));
    image[0] = static_cast<uint8_t>(blitWidth);
    image[1] = static_cast<uint8_t>(blitWidth >> 8);
    image[2] = 1;
    image[3] = 0;
    return TimePerCall(budget, [&] {
        for (int16_t y = 0; y < height; ++y) _putimage(0, y, image.data(), _GPSET);
    });
}

}  // namespace

int main(int argc, char** argv) {
    double budget = argc > 1 ? atof(argv[1]) : 0.2;
    int only = argc > 2 ? atoi(argv[2]) : -1;
    printf("%-5s %-4s %5s %11s %11s %11s %8s %8s\n", "mode", "rot", "zoom", "redraw us", "memcpy us", "floor us",
           "/memcpy", "/floor");
    std::vector<uint8_t> from, to, image;
    for (const ModeCase& m : modes) {
        if (only >= 0 && m.mode != only) continue;
        PlatformConfigureForTest("ADAPTER", m.adapter);
        ResetLoadState();
        if (_setvideomode(m.mode) == 0) {
            fprintf(stderr, "bench_view: mode %d refused\n", m.mode);
            continue;
        }
        videoconfig config;
        _getvideoconfig(&config);
        displayInfo.currentMode = static_cast<uint16_t>(m.mode);
        displayInfo.screenWidth = config.numxpixels;
        displayInfo.screenHeight = config.numypixels;
        displayInfo.bitsPerPixel = config.bitsperpixel;
        displayInfo.videoMemory = static_cast<uint16_t>(config.memory);

        // The plain copy: as many bytes as the screen holds, memory to memory.
        size_t screenBytes = static_cast<size_t>(config.numxpixels) * config.numypixels * (config.bitsperpixel == 15 ? 16 : config.bitsperpixel) / 8;
        from.assign(screenBytes, 0x5A);
        to.assign(screenBytes, 0);
        double copy = TimePerCall(budget, [&] {
            memcpy(to.data(), from.data(), screenBytes);
            __asm__ __volatile__("" : : "r"(to.data()) : "memory");
        });

        double floor = FloorTime(budget, image);

        const char* onlyCase = getenv("BENCH_CASE");
        for (uint16_t rotation : {0, 1}) {
            for (int16_t zoom : {-4, 0, 4}) {
                if (onlyCase && (atoi(onlyCase) != rotation * 100 + zoom + 50)) continue;
                if (!SetView(rotation, zoom)) {
                    fprintf(stderr, "bench_view: no memory for the image\n");
                    return 1;
                }
                double redraw = TimePerCall(budget, [&] { LayoutAndRedraw(0); });
                printf("%-5d %-4u %5d %11.1f %11.1f %11.1f %8.1f %8.1f\n", m.mode, rotation, zoom, redraw * 1e6,
                       copy * 1e6, floor * 1e6, redraw / copy, redraw / floor);
            }
        }
        ReleaseLoad();
    }
    return 0;
}
