// The Super VGA's modes for an image: its depth and size pick the list, the video memory
// what of it the card holds.
#include "image/svga_modes.h"

#include "image/image.h"
#include "image/row_store.h"
#include "image/true_colour.h"
#include "platform/bios.h"
#include "platform/graph.h"

namespace {

constexpr int16_t SizeCount = 4;
const int16_t SizeWidths[SizeCount] = {640, 800, 1024, 1280};
const int16_t SizeHeights[SizeCount] = {480, 600, 768, 1024};
// An image that no size holds takes 1024 x 768, the largest 4:3 screen.
constexpr int16_t LargestFourByThree = 2;

// The modes of each size by depth, shallowest first; 0 where the size has none.
enum : int16_t { Depth16, Depth256, Depth32K, Depth64K, Depth16M, DepthCount };
const int16_t ModesOfDepth[DepthCount][SizeCount] = {
    {0, 0x102, 0x104, 0x106},
    {0x101, 0x103, 0x105, 0x107},
    {0x110, 0x113, 0x116, 0x119},
    {0x111, 0x114, 0x117, 0x11A},
    {0x112, 0x115, 0x118, 0x11B},
};

int16_t MemoryHolds(int16_t mode) {
    if (mode == 0) return 0;
    VbeModeInfo info{};
    return VbeGetModeInfo(static_cast<uint16_t>(mode), &info) == VbeDone && (info.modeAttributes & 1) ? 1 : 0;
}

int16_t SizeHolding(int16_t width, int16_t height) {
    for (int16_t i = 0; i < SizeCount; ++i)
        if (width <= SizeWidths[i] && height <= SizeHeights[i]) return i;
    return LargestFourByThree;
}

// 1 when the image's rows, in the depth's bytes a pixel, fit the store's batches.
int16_t RowsFit(int16_t depth) {
    int32_t bytes = depth == Depth16M ? 3 : depth >= Depth32K ? 2 : 1;
    return static_cast<int32_t>(imageInfo.width) * bytes <= BatchBufferSize ? 1 : 0;
}

// The depths to try at each size, best first, ended by -1.
const int16_t* DepthsOfImage() {
    static const int16_t trueColour[] = {Depth16M, Depth64K, Depth32K, Depth256, -1};
    static const int16_t sixteen[] = {Depth16, Depth256, -1};
    static const int16_t indexed[] = {Depth256, -1};
    int16_t bits = imageInfo.bitsPerPixel;
    if (IsTrueColourImage()) return trueColour;
    if (bits == 3 || bits == 4) return sixteen;
    return indexed;
}

}  // namespace

int16_t SuperVgaPresent() {
    VbeControllerInfo info{};
    return VbeGetControllerInfo(&info) == VbeDone ? 1 : 0;
}

int16_t IsDirectColourMode(int16_t bitsPerPixel) { return bitsPerPixel > 8 ? 1 : 0; }

int16_t VgaShowsWithoutReduction() {
    int16_t bits = imageInfo.bitsPerPixel;
    int16_t width = imageInfo.modeWidth, height = imageInfo.modeHeight;
    if (bits <= 2) return 1;
    if (IsTrueColourImage()) return 0;
    if (bits <= 4) return width <= 640 && height <= 480;
    return width <= 320 && height <= 200;
}

int16_t SuperVgaModeForImage() {
    int16_t start = SizeHolding(imageInfo.modeWidth, imageInfo.modeHeight);
    const int16_t* depths = DepthsOfImage();
    // From the size that holds the image down: a 16-colour image below 800 x 600, where
    // there is no 16-colour Super VGA mode, takes 256 colours, which show it as it is.
    for (int16_t size = start; size >= 0; --size)
        for (const int16_t* d = depths; *d >= 0; ++d) {
            int16_t mode = ModesOfDepth[*d][size];
            if (RowsFit(*d) && MemoryHolds(mode)) return mode;
        }
    return 0;
}

int16_t SetSuperVgaModeForImage() {
    int16_t mode = SuperVgaModeForImage();
    if (mode == 0 || _setvideomode(mode) == 0) return 0;
    return mode;
}

int16_t NextDeeperSuperVgaMode(int16_t mode, int16_t first, int16_t indexedOnly) {
    int16_t depths = indexedOnly ? Depth256 + 1 : DepthCount;
    for (int16_t d = 0; d < depths; ++d)
        for (int16_t size = 0; size < SizeCount; ++size) {
            if (ModesOfDepth[d][size] != mode) continue;
            for (int16_t deeper = static_cast<int16_t>(d + 1); deeper < depths; ++deeper)
                if (MemoryHolds(ModesOfDepth[deeper][size])) return ModesOfDepth[deeper][size];
            return first;
        }
    return first;
}
