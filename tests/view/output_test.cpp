// Rows and columns on the emulated screen: the direct copy of the 256-colour mode, the
// blit of the row path in each depth, and columns by plane write or single pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/video_mode.h"
#include "platform/graph.h"
#include "platform/testing.h"
#include "tests/support.h"
#include "view/output.h"
#include "view/view_state.h"

namespace {

class OutputTest : public MachineTest {
protected:
    void SetMode(int16_t mode) {
        ASSERT_TRUE(ShowMode(mode)) << "mode " << mode;
    }
    // A row of n pixels with 4 bytes in front, values cycling below 2^bits and never 0.
    uint8_t* MakeRow(uint16_t n) {
        int colours = 1 << displayInfo.bitsPerPixel;
        buffer.assign(4 + n + 8, 0);
        memcpy(buffer.data(), "\x11\x22\x33\x44", 4);
        for (uint16_t i = 0; i < n; ++i) buffer[4 + i] = static_cast<uint8_t>(1 + (i * 7 + i / 9) % (colours - 1));
        return buffer.data() + 4;
    }
    int Pixel(int x, int y) { return ScreenPixelIndex(x, y); }
    std::vector<uint8_t> buffer;
};

TEST_F(OutputTest, TheDirectPathPutsAZoomedRowOnFScreenRows) {
    SetMode(19);
    viewState.zoomLevel = 2;
    uint8_t* row = MakeRow(320);
    OutputRow(row, 10, 320, 2, 400);
    for (int x = 0; x < 320; ++x) {
        ASSERT_EQ(Pixel(x, 10), row[x]) << x;
        ASSERT_EQ(Pixel(x, 11), row[x]) << x;
        ASSERT_EQ(Pixel(x, 12), 0) << x;   // the next source row's first line
        ASSERT_EQ(Pixel(x, 9), 0) << x;
    }
    // A row at the bottom edge gets the lines that are on the screen; one below, none.
    OutputRow(row, 199, 320, 2, 400);
    EXPECT_EQ(Pixel(5, 199), row[5]);
    OutputRow(row, 200, 320, 2, 400);
    EXPECT_EQ(memcmp(buffer.data(), "\x11\x22\x33\x44", 4), 0);
}

TEST_F(OutputTest, TheRowPathShowsEachDepthAndRestoresTheBorrowedBytes) {
    struct Case {
        const char* adapter;
        int16_t mode;
        uint16_t len;
    } cases[] = {{"vga", 6, 637}, {"vga", 17, 640}, {"vga", 13, 203}, {"vga", 14, 640},
                 {"vga", 18, 635}, {"ega-mono", 15, 637}, {"hercules", 8, 720}};
    for (const Case& c : cases) {
        PlatformConfigureForTest("ADAPTER", c.adapter);
        SetMode(c.mode);
        viewState = ViewState{};
        viewState.zoomLevel = 4;
        uint8_t* row = MakeRow(c.len);
        OutputRow(row, 20, c.len, 4, 800);
        for (int y = 19; y <= 24; ++y) {
            for (int x = 0; x < displayInfo.screenWidth; ++x) {
                int want = (y >= 20 && y < 24 && x < c.len) ? row[x] : 0;
                if (displayInfo.bitsPerPixel == 1) want = want != 0;
                ASSERT_EQ(Pixel(x, y), want) << "mode " << c.mode << " at (" << x << ", " << y << ")";
            }
        }
        EXPECT_EQ(memcmp(buffer.data(), "\x11\x22\x33\x44", 4), 0) << "mode " << c.mode;
    }
}

TEST_F(OutputTest, ColumnsOfRotationThreeGoRightFromPos) {
    SetMode(18);
    viewState.rotation = 3;
    viewState.zoomLevel = 2;
    uint8_t* row = MakeRow(480);
    OutputRow(row, 6, 480, 2, 1000);
    for (int y = 0; y < 480; ++y) {
        ASSERT_EQ(Pixel(5, y), 0) << y;
        ASSERT_EQ(Pixel(6, y), row[y]) << y;
        ASSERT_EQ(Pixel(7, y), row[y]) << y;
        ASSERT_EQ(Pixel(8, y), 0) << y;
    }
}

TEST_F(OutputTest, ColumnsOfRotationOneMirrorWithinTheScreenOrThePicture) {
    SetMode(18);
    viewState.rotation = 1;
    uint8_t* row = MakeRow(480);
    // More rows than the screen is wide: view row 0 is the rightmost column, 639 column 0.
    OutputRow(row, 0, 480, 1, 1000);
    OutputRow(row, 639, 480, 1, 1000);
    for (int y = 0; y < 480; ++y) {
        ASSERT_EQ(Pixel(639, y), row[y]) << y;
        ASSERT_EQ(Pixel(0, y), row[y]) << y;
        ASSERT_EQ(Pixel(1, y), 0) << y;
    }
    // A picture 300 rows high: its row 0 is column 299.
    OutputRow(row, 0, 480, 1, 300);
    EXPECT_EQ(Pixel(299, 7), row[7]);
    EXPECT_EQ(Pixel(300, 7), 0);
    // Zoomed out, 301 rows at level -2 keep 151 positions (scaled height 150): the
    // first goes to column 150 and the last, position 150, to column 0.
    _clearscreen(_GCLEARSCREEN);
    viewState.zoomLevel = -2;
    viewState.imageHeight = 301;
    OutputRow(row, 0, 480, 2, 150);
    OutputRow(row, 150, 480, 2, 150);
    EXPECT_EQ(Pixel(150, 7), row[7]);
    EXPECT_EQ(Pixel(0, 7), row[7]);
    EXPECT_EQ(Pixel(151, 7), 0);
    // Zoomed in, the copies go leftwards: row 0 at level 2 takes columns 639 and 638.
    _clearscreen(_GCLEARSCREEN);
    viewState.zoomLevel = 2;
    OutputRow(row, 0, 480, 2, 2000);
    EXPECT_EQ(Pixel(639, 9), row[9]);
    EXPECT_EQ(Pixel(638, 9), row[9]);
    EXPECT_EQ(Pixel(637, 9), 0);
}

TEST_F(OutputTest, ColumnsKeepTheirNeighboursInEveryWay) {
    // 256 KB: the plane write; 64 KB: single pixels; 2-colour and 256-colour modes:
    // single pixels. Two neighbouring columns share video memory bytes.
    struct Case {
        const char* videoKb;
        int16_t mode;
    } cases[] = {{"256", 18}, {"64", 14}, {"256", 17}, {"256", 19}, {"128", 13}};
    for (const Case& c : cases) {
        PlatformConfigureForTest("VIDEO_KB", c.videoKb);
        SetMode(c.mode);
        viewState = ViewState{};
        viewState.rotation = 3;
        uint16_t len = static_cast<uint16_t>(displayInfo.screenHeight);
        uint8_t* row = MakeRow(len);
        std::vector<uint8_t> first(row, row + len);
        OutputRow(row, 11, len, 1, 1000);
        for (uint16_t i = 0; i < len; ++i) row[i] = static_cast<uint8_t>(row[i] == 1 ? 0 : 1);
        OutputRow(row, 12, len, 1, 1000);
        for (int y = 0; y < len; ++y) {
            int want = displayInfo.bitsPerPixel == 1 ? first[y] != 0 : first[y];
            ASSERT_EQ(Pixel(11, y), want) << "mode " << c.mode << " y " << y;
            ASSERT_EQ(Pixel(12, y), row[y]) << "mode " << c.mode << " y " << y;
            ASSERT_EQ(Pixel(10, y), 0) << "mode " << c.mode << " y " << y;
        }
    }
}

}  // namespace
