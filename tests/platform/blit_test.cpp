// The image blit's byte copies and the screen rendering against pixel-by-pixel models:
// every layout, odd widths and x offsets, partial last bytes, every action, and a
// screen that already holds other pixels.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/frontend.h"
#include "platform/graph.h"
#include "platform/testing.h"
#include "tests/support.h"

namespace {

using BlitTest = MachineTest;

// Draws random images with _putimage and checks the screen against a model that works out one
// pixel at a time. The layout rows drive the three tests: the adapter is configured first, then
// the mode is set, then RandomImage builds a block with the layout's planes. RowImage::Pixel
// decodes that block without using the blit, Combined applies the action to the old screen colour,
// and ScreenPixelIndex reads back what was drawn. The last test takes such an image on through
// RenderScreen and the DAC.
struct LayoutCase {
    const char* adapter;
    int16_t mode;
    int planes;   // 0: a byte per pixel
    int colours;
};
// The colour count must be 2 to the power of the planes, or 256 for a byte per pixel, because the
// tests use colours - 1 as a bit mask over the pixel value.
const LayoutCase layouts[] = {
    {"vga", 6, 1, 2},   {"hercules", 8, 1, 2}, {"vga", 13, 4, 16}, {"vga", 14, 4, 16},  {"ega-mono", 15, 2, 4},
    {"vga", 16, 4, 16}, {"vga", 17, 1, 2},     {"vga", 18, 4, 16}, {"vga", 19, 0, 256},
    // The Super VGA's palette modes, whose planes and rows run past 64 KB.
    {"svga", 0x101, 0, 256}, {"svga", 0x102, 4, 16}, {"svga", 0x106, 4, 16}, {"svga", 0x107, 0, 256},
};

// The colour an image pixel takes over a screen pixel under each action.
int Combined(int screen, int image, int action, int mask) {
    // The mask drops the high bits that ~ sets in an int: image colour 5 in 16 colours gives ~5 &
    // 15 = 10. Actions without a case of their own, 3 and 7 in the test below, replace the screen
    // pixel.
    switch (action) {
    case 0: return (screen | image) & mask;
    case 1: return (screen & image) & mask;
    case 2: return ~image & mask;
    case 4: return (screen ^ image) & mask;
    default: return image & mask;
    }
}

// Four header bytes come first, then the rows from the top. In a planar layout a row holds its
// planes one after another, each padded to whole bytes.
struct RowImage {
    std::vector<uint8_t> bytes;   // header and data, as _putimage takes it
    int width, height, planes;
    // Column and row count from the image's own corner and are not range-checked.
    int Pixel(int column, int row) const {
        const uint8_t* data = bytes.data() + 4;
        if (planes == 0) return data[row * width + column];
        int planeRow = (width + 7) / 8;
        const uint8_t* rowData = data + row * planes * planeRow;
        int value = 0;
        // The leftmost pixel is a byte's top bit, and plane p supplies bit p of the colour. Column
        // 10 is therefore bit 5 of byte 1 in each plane's part of the row.
        for (int p = 0; p < planes; p++) value |= ((rowData[p * planeRow + column / 8] >> (7 - column % 8)) & 1) << p;
        return value;
    }
};

// Random data, including the bits past the width in each plane row's last byte.
RowImage RandomImage(std::mt19937& random, int width, int height, int planes) {
    RowImage image{{}, width, height, planes};
    int rowBytes = planes == 0 ? width : planes * ((width + 7) / 8);
    // The header's width counts bits when a pixel is a byte: 77 pixels give 616, stored low byte
    // first as 0x68, 0x02.
    int widthField = planes == 0 ? width * 8 : width;
    // A 9 x 3 image in 4 planes needs 2 bytes per plane row, so 4 + 4 * 2 * 3 = 28 bytes.
    image.bytes.resize(4 + static_cast<size_t>(rowBytes) * height);
    image.bytes[0] = static_cast<uint8_t>(widthField);
    image.bytes[1] = static_cast<uint8_t>(widthField >> 8);
    image.bytes[2] = static_cast<uint8_t>(height);
    image.bytes[3] = static_cast<uint8_t>(height >> 8);
    for (size_t i = 4; i < image.bytes.size(); i++) image.bytes[i] = static_cast<uint8_t>(random());
    return image;
}

// Random colours on the screen rectangle, set pixel by pixel.
void ScatterPixels(std::mt19937& random, int x1, int y1, int x2, int y2, int colours) {
    // Both corners are included, so the callers pass the last row and column, not one past them.
    for (int y = y1; y <= y2; y++) {
        for (int x = x1; x <= x2; x++) {
            _setcolor(static_cast<int16_t>(random() % colours));
            _setpixel(static_cast<int16_t>(x), static_cast<int16_t>(y));
        }
    }
}

TEST_F(BlitTest, PutImageMatchesThePixelModelInEveryLayout) {
    // The fixed seed repeats the same images on every run, so a failing combination can be
    // reproduced.
    std::mt19937 random(1234);
    // The widths lie on and beside multiples of 8, where the last byte of a plane row is full,
    // nearly full or holds a single pixel.
    const int widths[] = {1, 5, 7, 8, 9, 15, 16, 17, 31, 33, 64, 77};
    // Offsets 3 and 13 make the image straddle byte boundaries on a planar screen; 0, 8 and 16
    // start on one.
    const int offsets[] = {0, 3, 8, 13, 16};
    const int16_t actions[] = {0, 1, 2, 3, 4, 7};
    for (const LayoutCase& layout : layouts) {
        PlatformConfigureForTest("ADAPTER", layout.adapter);
        ASSERT_NE(_setvideomode(layout.mode), 0);
        videoconfig config;
        _getvideoconfig(&config);
        for (int width : widths) {
            for (int x : offsets) {
                for (int16_t action : actions) {
                    SCOPED_TRACE("mode " + std::to_string(layout.mode) + " width " + std::to_string(width) + " x " +
                                 std::to_string(x) + " action " + std::to_string(action));
                    const int y = 5, height = 3;
                    // The image and 9 pixels each side, a row above and below.
                    int x1 = std::max(0, x - 9), x2 = x + width + 8, y1 = y - 1, y2 = y + height;
                    // For x 13 and width 5 this covers columns 4 to 26 and rows 4 to 8 around an
                    // image at columns 13 to 17 and rows 5 to 7. Known colours there give the OR,
                    // AND and XOR actions something to work on and expose stray writes.
                    ScatterPixels(random, x1, y1, x2, y2, layout.colours);
                    std::vector<int> before;
                    for (int yy = y1; yy <= y2; yy++)
                        for (int xx = x1; xx <= x2; xx++) before.push_back(ScreenPixelIndex(xx, yy));
                    RowImage image = RandomImage(random, width, height, layout.planes);
                    // Read after the scatter, so that a change seen below can come only from
                    // _putimage.
                    uint32_t generation = ScreenGeneration();
                    _putimage(static_cast<int16_t>(x), static_cast<int16_t>(y), image.bytes.data(), action);
                    ASSERT_EQ(_grstatus(), 0);
                    EXPECT_NE(ScreenGeneration(), generation);
                    size_t i = 0;
                    int wrong = 0;
                    for (int yy = y1; yy <= y2; yy++) {
                        // The index i advances with xx in the same row order that filled before,
                        // so before[i] is the old colour of (xx, yy).
                        for (int xx = x1; xx <= x2; xx++, i++) {
                            int inside = xx >= x && xx < x + width && yy >= y && yy < y + height;
                            int expected = inside ? Combined(before[i], image.Pixel(xx - x, yy - y), action,
                                                             layout.colours - 1)
                                                  : before[i];
                            // The count goes up only on a mismatch, so one combination reports at
                            // most three pixels.
                            if (ScreenPixelIndex(xx, yy) != expected && wrong++ < 3)
                                ADD_FAILURE() << "pixel (" << xx << ", " << yy << "): " << ScreenPixelIndex(xx, yy)
                                              << ", wanted " << expected;
                        }
                    }
                }
            }
        }
    }
}

TEST_F(BlitTest, PutImageOfWholeRowsAtTheScreenEdges) {
    std::mt19937 random(99);
    for (const LayoutCase& layout : layouts) {
        SCOPED_TRACE(layout.mode);
        PlatformConfigureForTest("ADAPTER", layout.adapter);
        ASSERT_NE(_setvideomode(layout.mode), 0);
        videoconfig config;
        _getvideoconfig(&config);
        int width = config.numxpixels, height = config.numypixels;
        // The full width on the last two rows, and a short image against the right edge.
        RowImage rows = RandomImage(random, width, 2, layout.planes);
        _putimage(0, static_cast<int16_t>(height - 2), rows.bytes.data(), _GPSET);
        ASSERT_EQ(_grstatus(), 0);
        RowImage corner = RandomImage(random, 11, 1, layout.planes);
        // In these modes the width less 11 is 5 past a multiple of 8, so the 11 pixels begin
        // inside a byte and end exactly at its edge.
        _putimage(static_cast<int16_t>(width - 11), 0, corner.bytes.data(), _GPSET);
        ASSERT_EQ(_grstatus(), 0);
        for (int row = 0; row < 2; row++)
            for (int x = 0; x < width; x++)
                ASSERT_EQ(ScreenPixelIndex(x, height - 2 + row), rows.Pixel(x, row)) << x << "," << row;
        for (int x = 0; x < 11; x++) ASSERT_EQ(ScreenPixelIndex(width - 11 + x, 0), corner.Pixel(x, 0)) << x;
        // The pixel just left of the short image still has the 0 expected after the mode was set.
        EXPECT_EQ(ScreenPixelIndex(width - 12, 0), 0);

        // One pixel too far right or down: nothing drawn, the screen unchanged.
        uint32_t generation = ScreenGeneration();
        // Eleven pixels from width - 10 would end one column past the screen. The whole image must
        // be refused, not clipped.
        _putimage(static_cast<int16_t>(width - 10), 1, corner.bytes.data(), _GPSET);
        EXPECT_LT(_grstatus(), 0);
        // The second of the two rows would fall on row height, one below the last.
        _putimage(0, static_cast<int16_t>(height - 1), rows.bytes.data(), _GPSET);
        EXPECT_LT(_grstatus(), 0);
        EXPECT_EQ(ScreenGeneration(), generation);
        for (int x = width - 11; x < width; x++) EXPECT_EQ(ScreenPixelIndex(x, 1), 0);
    }
}

TEST_F(BlitTest, RenderedScreenIsEachPixelThroughTheDac) {
    std::mt19937 random(7);
    for (const LayoutCase& layout : layouts) {
        SCOPED_TRACE(layout.mode);
        PlatformConfigureForTest("ADAPTER", layout.adapter);
        ASSERT_NE(_setvideomode(layout.mode), 0);
        ScreenShape shape = CurrentScreenShape();
        RowImage screen = RandomImage(random, shape.width, shape.height, layout.planes);
        _putimage(0, 0, screen.bytes.data(), _GPSET);
        // RenderScreen gets no size, so the buffer must hold width times height pixels of the
        // current mode.
        std::vector<uint32_t> pixels(static_cast<size_t>(shape.width) * shape.height);
        RenderScreen(pixels.data());
        int wrong = 0;
        for (int y = 0; y < shape.height; y++) {
            for (int x = 0; x < shape.width; x++) {
                uint32_t dac = DacColour(ScreenPixelIndex(x, y)), expected = 0;
                for (int shift : {16, 8, 0}) {
                    uint32_t c = (dac >> shift) & 0x3F;
                    // Six bits widen to eight by repeating the top two at the bottom: 63 becomes
                    // 255 and 32 becomes 130, so full brightness stays full.
                    expected |= ((c << 2) | (c >> 4)) << shift;
                }
                if (pixels[static_cast<size_t>(y) * shape.width + x] != expected && wrong++ < 3)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
            }
        }
    }
}

}  // namespace
