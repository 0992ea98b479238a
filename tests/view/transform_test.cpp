// Row placement and the row transforms: flips, zoom-out sampling, clipping, zoom-in
// replication and invert, checked on rows of our own.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "image/video_mode.h"
#include "tests/support.h"
#include "view/draw.h"
#include "view/view_state.h"

namespace {

class TransformTest : public MachineTest {
protected:
    void Load(int16_t screenWidth, int16_t screenHeight, int16_t bits, uint16_t imageWidth,
              uint16_t imageHeight, int16_t zoom = 0) {
        displayInfo.screenWidth = screenWidth;
        displayInfo.screenHeight = screenHeight;
        displayInfo.bitsPerPixel = bits;
        ViewState& v = viewState;
        v.imageWidth = imageWidth;
        v.imageHeight = imageHeight;
        v.zoomLevel = zoom;
        v.scaledWidth = static_cast<int16_t>(zoom > 0 ? imageWidth * zoom : zoom < 0 ? imageWidth / -zoom : imageWidth);
        v.scaledHeight = static_cast<int16_t>(zoom > 0 ? imageHeight * zoom : zoom < 0 ? imageHeight / -zoom : imageHeight);
        v.scrollStep = 25;
        LayoutView();
        // A stored row with room for the header in front; pixel j holds j mod 251 + 1,
        // so that no pixel is 0 and most differ.
        row.assign(4 + imageWidth + 16, 0xEE);
        for (uint16_t j = 0; j < imageWidth; ++j) row[4 + j] = static_cast<uint8_t>(j % 251 + 1);
    }
    uint8_t Source(int32_t j) const { return row[4 + static_cast<size_t>(j)]; }
    std::vector<uint8_t> Build() {
        uint16_t len = static_cast<uint16_t>(viewState.scaledWidth);
        uint8_t* pixels = BuildRowPixels(row.data() + 4, &len);
        return std::vector<uint8_t>(pixels, pixels + len);
    }
    // Position of each source row, -1 when it is left out.
    std::vector<int> Positions() {
        std::vector<int> positions;
        for (uint16_t r = 0; r < viewState.imageHeight; ++r) {
            viewState.sourceRow = r;
            uint16_t pos;
            positions.push_back(PlaceRow(&pos) ? static_cast<int16_t>(pos) : -1);
        }
        return positions;
    }
    std::vector<uint8_t> row;
};

TEST_F(TransformTest, ALargeImageAtZoomZeroShowsItsFirstScreenful) {
    Load(640, 480, 4, 800, 600);
    std::vector<int> positions = Positions();
    for (int r = 0; r < 480; ++r) EXPECT_EQ(positions[r], r);
    std::vector<uint8_t> pixels = Build();
    ASSERT_EQ(pixels.size(), 640u);
    for (int j = 0; j < 640; ++j) ASSERT_EQ(pixels[j], Source(j)) << j;
    // Nothing had to change: the stored row is handed on as it is.
    uint16_t len = 800;
    EXPECT_EQ(BuildRowPixels(row.data() + 4, &len), row.data() + 4);
}

TEST_F(TransformTest, TheVerticalMirrorPutsEveryViewRowOnTheScreen) {
    // Taller than the screen: the view's rows 0 ... 479 go to 479 ... 0.
    Load(640, 480, 4, 800, 600);
    viewState.flipVertical = 1;
    std::vector<int> positions = Positions();
    for (int r = 0; r < 480; ++r) EXPECT_EQ(positions[r], 479 - r) << r;
    // Smaller than the screen: the image's rows mirror within the image.
    Load(640, 480, 4, 300, 200);
    viewState.flipVertical = 1;
    positions = Positions();
    for (int r = 0; r < 200; ++r) EXPECT_EQ(positions[r], 199 - r) << r;
}

TEST_F(TransformTest, ZoomingOutKeepsEverySecondRowAfterTheMirror) {
    Load(640, 480, 4, 100, 301, -2);
    std::vector<int> positions = Positions();
    for (int r = 0; r < 301; ++r) EXPECT_EQ(positions[r], r % 2 ? -1 : r / 2) << r;
    viewState.flipVertical = 1;
    positions = Positions();
    // Mirrored within 301 rows, the even rows are still those kept: 0 ... 300 go
    // to 150 ... 0.
    for (int r = 0; r < 301; ++r) EXPECT_EQ(positions[r], r % 2 ? -1 : 150 - r / 2) << r;
}

TEST_F(TransformTest, ZoomingInReplicatesPixelsAndRows) {
    Load(640, 480, 4, 100, 100, 4);
    viewState.originY = 0;
    std::vector<int> positions = Positions();
    EXPECT_EQ(positions[0], 0);
    EXPECT_EQ(positions[7], 28);
    std::vector<uint8_t> pixels = Build();
    ASSERT_EQ(pixels.size(), 400u);   // min(4 x 100, 640)
    for (int i = 0; i < 400; ++i) ASSERT_EQ(pixels[i], Source(i / 4)) << i;

    // Wider than the screen: clipped to 640, 160 source pixels from the origin.
    Load(640, 480, 4, 300, 300, 4);
    viewState.originX = 50;
    viewState.originY = 10;
    LayoutView();
    viewState.sourceRow = 13;
    uint16_t pos;
    ASSERT_TRUE(PlaceRow(&pos));
    EXPECT_EQ(pos, 12);
    pixels = Build();
    ASSERT_EQ(pixels.size(), 640u);
    for (int i = 0; i < 640; ++i) ASSERT_EQ(pixels[i], Source(50 + i / 4)) << i;
}

TEST_F(TransformTest, PixelsPastTheLastSourcePixelShowColourZero) {
    // Level 6 on a 640-pixel screen: 106 whole pixels and 4 screen pixels of a 107th,
    // which lies past the row's end when the view ends at the last column.
    Load(640, 480, 4, 700, 100, 6);
    viewState.originX = 1000;
    LayoutView();
    ASSERT_EQ(viewState.originX, 594);
    std::vector<uint8_t> pixels = Build();
    ASSERT_EQ(pixels.size(), 640u);
    for (int i = 630; i < 636; ++i) EXPECT_EQ(pixels[i], Source(699)) << i;
    for (int i = 636; i < 640; ++i) EXPECT_EQ(pixels[i], 0) << i;
    // Mirrored, the partial pixel is the one before the view's first column.
    viewState.flipHorizontal = 1;
    pixels = Build();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pixels[i], Source(699)) << i;
    for (int i = 636; i < 640; ++i) EXPECT_EQ(pixels[i], Source(593)) << i;
}

TEST_F(TransformTest, ZoomingOutSamplesEveryFthColumnOfTheView) {
    Load(640, 480, 4, 1500, 100, -2);
    viewState.originX = 100;
    LayoutView();
    ASSERT_EQ(viewState.viewWidth, 1280);
    std::vector<uint8_t> pixels = Build();
    ASSERT_EQ(pixels.size(), 640u);
    for (int i = 0; i < 640; ++i) ASSERT_EQ(pixels[i], Source(100 + 2 * i)) << i;
    // A width of 101 at level -2 is 50 screen pixels: 0, 2, ... 98.
    Load(640, 480, 4, 101, 100, -2);
    pixels = Build();
    ASSERT_EQ(pixels.size(), 50u);
    for (int i = 0; i < 50; ++i) ASSERT_EQ(pixels[i], Source(2 * i)) << i;
    // Mirrored, the samples start at the last pixel: 100, 98, ... 2.
    viewState.flipHorizontal = 1;
    pixels = Build();
    for (int i = 0; i < 50; ++i) ASSERT_EQ(pixels[i], Source(100 - 2 * i)) << i;
}

TEST_F(TransformTest, TheHorizontalMirrorReversesTheViewOrTheWholeRow) {
    // The image fits: the whole row reversed.
    Load(640, 480, 4, 300, 10);
    viewState.flipHorizontal = 1;
    std::vector<uint8_t> pixels = Build();
    ASSERT_EQ(pixels.size(), 300u);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(pixels[i], Source(299 - i)) << i;
    // Wider than the screen: the view's columns reversed.
    Load(640, 480, 4, 1000, 10);
    viewState.originX = 200;
    LayoutView();
    viewState.flipHorizontal = 1;
    pixels = Build();
    ASSERT_EQ(pixels.size(), 640u);
    for (int i = 0; i < 640; ++i) ASSERT_EQ(pixels[i], Source(200 + 639 - i)) << i;
}

TEST_F(TransformTest, InvertMapsEachValueToTheMaskMinusIt) {
    struct Case {
        int16_t bits;
        uint8_t value, shown;
    } cases[] = {{4, 0, 15}, {4, 15, 0}, {4, 6, 9}, {8, 0, 255}, {8, 200, 55}, {1, 0, 1}, {1, 1, 0}, {2, 1, 2}};
    for (const Case& c : cases) {
        Load(640, 480, c.bits, 20, 10, 2);
        for (int j = 0; j < 20; ++j) row[4 + j] = c.value;
        viewState.invert = 1;
        std::vector<uint8_t> pixels = Build();
        ASSERT_EQ(pixels.size(), 40u);
        for (uint8_t p : pixels) ASSERT_EQ(p, c.shown) << "bits " << c.bits << " value " << int(c.value);
        EXPECT_EQ(row[4], c.value);   // the stored row itself is untouched
    }
}

TEST_F(TransformTest, OnlyRowsOfTheViewAreDrawnAndNonePastTheImage) {
    // With no stored rows nothing is fetched at all (the store would have none).
    Load(640, 480, 4, 0, 0);
    viewState.scaledWidth = 0;
    EXPECT_EQ(DrawView(), 0);
    EXPECT_EQ(viewState.renderRow, 0);
}

// The visible pixels worked out one screen pixel at a time from the rules: screen
// pixel i shows sample i / f (zoomed in) of the view's columns j = k f (zoomed out),
// read from the row or its mirror; 0 where no pixel of the row or of the view is
// reached; then inverted.
std::vector<uint8_t> PlainRowPixels(const std::vector<uint8_t>& stored, uint16_t len) {
    const ViewState& v = viewState;
    int32_t f = ZoomFactor();
    int32_t start = v.originX, dir = 1;
    if (v.flipHorizontal) {
        dir = -1;
        start = displayInfo.screenWidth < v.scaledWidth ? v.originX + v.viewWidth - 1 : v.imageWidth - 1;
    }
    if (len > displayInfo.screenWidth) len = static_cast<uint16_t>(displayInfo.screenWidth);
    std::vector<uint8_t> out(len, 0);
    uint8_t mask = static_cast<uint8_t>((1u << displayInfo.bitsPerPixel) - 1);
    for (int32_t i = 0; i < len; ++i) {
        int32_t k = v.zoomLevel > 0 ? i / f : i;
        int32_t j = v.zoomLevel < 0 ? k * f : k;
        int32_t source = start + dir * j;
        bool inside = source >= 0 && source < v.imageWidth && (v.zoomLevel >= 0 || j < v.viewWidth);
        uint8_t pixel = inside ? stored[4 + static_cast<size_t>(source)] : 0;
        out[static_cast<size_t>(i)] = v.invert ? static_cast<uint8_t>((mask - pixel) & mask) : pixel;
    }
    return out;
}

// Random rows and views on every screen width, at every zoom level the keys reach
// in this range, with and without mirror and invert, and origins anywhere in the
// image: the block-wise copies, samplings and replications give the plain pixels.
TEST_F(TransformTest, FastTransformsMatchThePlainRules) {
    std::mt19937 random(42);
    const int16_t screens[][2] = {{320, 200}, {640, 480}, {720, 348}};
    const int16_t levels[] = {-8, -6, -4, -2, 0, 2, 4, 6, 8, 10};
    const int16_t bits[] = {1, 2, 4, 8};
    for (int trial = 0; trial < 1500; ++trial) {
        const int16_t* screen = screens[trial % 3];
        int16_t zoom = levels[random() % 10];
        uint16_t width = static_cast<uint16_t>(1 + random() % (trial % 4 == 0 ? 40 : 3000));
        Load(screen[0], screen[1], bits[random() % 4], width, 4, zoom);
        viewState.flipHorizontal = static_cast<uint16_t>(random() % 2);
        viewState.invert = static_cast<uint16_t>(random() % 2);
        viewState.originX = static_cast<int16_t>(random() % (MaxOriginX() + 1u));
        // Exactly the row: a read past either end of it shows under the address checker.
        std::vector<uint8_t> stored(4 + width);
        for (uint8_t& b : stored) b = static_cast<uint8_t>(random());
        std::vector<uint8_t> want = PlainRowPixels(stored, static_cast<uint16_t>(viewState.scaledWidth));
        uint16_t len = static_cast<uint16_t>(viewState.scaledWidth);
        uint8_t* pixels = BuildRowPixels(stored.data() + 4, &len);
        ASSERT_EQ(std::vector<uint8_t>(pixels, pixels + len), want)
            << "screen " << screen[0] << " zoom " << zoom << " width " << width << " origin "
            << viewState.originX << " flip " << viewState.flipHorizontal << " invert " << viewState.invert;
    }
}

}  // namespace
