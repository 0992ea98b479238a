// The PCX decoder through whole loads on the emulated PC: small files written here
// from a recipe, read back from the row store and the palette.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "decode/pcx.h"
#include "load/load.h"
#include "image/row_store.h"
#include "image/video_mode.h"
#include "platform/graph.h"
#include "platform/testing.h"
#include "shell/viewer.h"
#include "tests/support.h"
#include "view/view_state.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Rows = std::vector<std::vector<uint8_t>>;

struct PcxRecipe {
    uint8_t version = 5;
    uint8_t encoding = 1;
    int8_t bitsPerPixel = 8;
    int8_t planes = 1;
    int16_t xMin = 0, yMin = 0, xMax = 3, yMax = 0;   // 4 x 1
    uint16_t bytesPerLine = 4;
    std::array<uint8_t, 48> colormap{};
    Bytes data;                  // the bytes behind the header, as written
};

void Put16(Bytes& out, size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

Bytes MakePcx(const PcxRecipe& r) {
    Bytes out(128, 0);
    out[0] = 10;
    out[1] = r.version;
    out[2] = r.encoding;
    out[3] = static_cast<uint8_t>(r.bitsPerPixel);
    Put16(out, 4, static_cast<uint16_t>(r.xMin));
    Put16(out, 6, static_cast<uint16_t>(r.yMin));
    Put16(out, 8, static_cast<uint16_t>(r.xMax));
    Put16(out, 10, static_cast<uint16_t>(r.yMax));
    for (int i = 0; i < 48; ++i) out[16 + i] = r.colormap[i];
    out[65] = static_cast<uint8_t>(r.planes);
    Put16(out, 66, r.bytesPerLine);
    out.insert(out.end(), r.data.begin(), r.data.end());
    return out;
}

// Run-length encoding of whole plane lines: runs never cross a line, single bytes below
// 0xC0 stand for themselves.
Bytes Encode(const std::vector<Bytes>& lines) {
    Bytes out;
    for (const Bytes& line : lines) {
        for (size_t i = 0; i < line.size();) {
            size_t n = 1;
            while (i + n < line.size() && line[i + n] == line[i] && n < 63) ++n;
            if (n > 1 || line[i] >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | n));
            out.push_back(line[i]);
            i += n;
        }
    }
    return out;
}

// The 256-colour block that ends a version 5 file of 8 bits.
Bytes EndPalette(uint8_t marker) {
    Bytes out{marker};
    for (int i = 0; i < 256; ++i) {
        out.push_back(static_cast<uint8_t>(i));
        out.push_back(static_cast<uint8_t>(255 - i));
        out.push_back(static_cast<uint8_t>((i * 37) & 255));
    }
    return out;
}

// A header palette whose red, green and blue all differ, so swapped channels show.
std::array<uint8_t, 48> AsymmetricColormap() {
    std::array<uint8_t, 48> map{};
    for (int i = 0; i < 16; ++i) {
        map[3 * i] = static_cast<uint8_t>(16 * i);          // red
        map[3 * i + 1] = static_cast<uint8_t>(8 * i + 4);   // green
        map[3 * i + 2] = static_cast<uint8_t>(255 - 12 * i);  // blue
    }
    return map;
}

class PcxTest : public MachineTest {
protected:
    // Loads in mode 19, so no reduction changes the stored values.
    int16_t Load(const PcxRecipe& recipe, int16_t mode = 19) { return LoadBytes(MakePcx(recipe), mode); }

    int16_t LoadBytes(const Bytes& bytes, int16_t mode = 19) {
        std::string path = WriteScratchFile("image.pcx", bytes);
        SetImagePaths(path, ScratchDir() + "/vwrtmp.$$$");
        _setvideomode(mode);
        return LoadImage(mode, 1);
    }

    Rows Stored() { return StoredRows(); }
};

#define EXPECT_STATUS(have, want) EXPECT_STREQ(LoadStatusName(have), LoadStatusName(want))
#define ASSERT_STATUS(have, want) ASSERT_STREQ(LoadStatusName(have), LoadStatusName(want))

TEST_F(PcxTest, RunItemsPlaceTheirBytes) {
    PcxRecipe recipe;
    recipe.xMax = 5;
    recipe.bytesPerLine = 6;
    recipe.data = {
        0xC1, 0x05,   // a run of one 5
        0xC0, 0x77,   // a run of none
        0xBF,         // below 0xC0: the byte itself
        0xC3, 0x09,   // three 9s
        0xC1, 0xC7,   // a byte of 0xC0 or more needs a run of one
    };
    ASSERT_STATUS(Load(recipe), LoadDone);
    EXPECT_EQ(Stored(), (Rows{{5, 0xBF, 9, 9, 9, 0xC7}}));
}

TEST_F(PcxTest, UnencodedLinesAreReadAsTheyStand) {
    PcxRecipe recipe;
    recipe.encoding = 0;
    recipe.yMax = 1;
    recipe.data = {0xC5, 0xFF, 0xC1, 0x07, 1, 2, 3, 0xC0};
    ASSERT_STATUS(Load(recipe), LoadDone);
    EXPECT_EQ(Stored(), (Rows{{0xC5, 0xFF, 0xC1, 0x07}, {1, 2, 3, 0xC0}}));
}

// One run fills the last plane lines of row 0 and the first of row 1.
TEST_F(PcxTest, RunsCrossPlaneLinesAndScanLines) {
    PcxRecipe recipe;
    recipe.bitsPerPixel = 1;
    recipe.planes = 4;
    recipe.xMax = 7;
    recipe.yMax = 1;
    recipe.bytesPerLine = 1;
    recipe.colormap = AsymmetricColormap();
    recipe.data = {0x0F, 0xC4, 0xF0, 0x00, 0x00, 0x00};   // planes 0; 1, 2, 3 and row 1's plane 0; 1 to 3
    ASSERT_STATUS(Load(recipe), LoadDone);
    EXPECT_EQ(Stored(), (Rows{{14, 14, 14, 14, 1, 1, 1, 1}, {1, 1, 1, 1, 0, 0, 0, 0}}));

    PcxRecipe bytes;   // one plane of 8 bits, 3 pixels in lines of 4 bytes
    bytes.xMax = 2;
    bytes.yMax = 2;
    bytes.data = {0xC9, 0x07, 0xC3, 0x02};   // 4 + 4 + 1 bytes of 7, then 3 of 2
    ASSERT_STATUS(Load(bytes), LoadDone);
    EXPECT_EQ(Stored(), (Rows{{7, 7, 7}, {7, 7, 7}, {7, 2, 2}}));
}

// Plane k is bit k of the pixel, and the header palette is red, green, blue in order.
TEST_F(PcxTest, FourPlanesMakeBitKFromPlaneK) {
    PcxRecipe recipe;
    recipe.bitsPerPixel = 1;
    recipe.planes = 4;
    recipe.xMax = 7;
    recipe.bytesPerLine = 2;   // one byte of pad per plane line
    recipe.colormap = AsymmetricColormap();
    recipe.data = Encode({{0x88, 0xAA}, {0x48, 0xAA}, {0x28, 0xAA}, {0x18, 0xAA}});
    ASSERT_STATUS(Load(recipe), LoadDone);
    EXPECT_EQ(Stored(), (Rows{{1, 2, 4, 8, 15, 0, 0, 0}}));
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(palette[i].red, recipe.colormap[3 * i] >> 2);
        EXPECT_EQ(palette[i].green, recipe.colormap[3 * i + 1] >> 2);
        EXPECT_EQ(palette[i].blue, recipe.colormap[3 * i + 2] >> 2);
        uint32_t want = static_cast<uint32_t>(recipe.colormap[3 * i] >> 2) << 16 |
                        (recipe.colormap[3 * i + 1] >> 2) << 8 | recipe.colormap[3 * i + 2] >> 2;
        EXPECT_EQ(DacColour(i), want);
    }
}

// Two and three planes: the planes the file lacks are zero, whatever the row buffer held.
TEST_F(PcxTest, MissingPlanesCountAsZero) {
    for (int8_t planes : {2, 3}) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(planes) << " planes");
        ResetMachine();
        PcxRecipe recipe;
        recipe.bitsPerPixel = 1;
        recipe.planes = planes;
        recipe.xMax = 15;
        recipe.yMax = 1;
        recipe.bytesPerLine = 2;
        std::vector<Bytes> lines;
        for (int row = 0; row < 2; ++row) {
            for (int k = 0; k < planes; ++k) lines.push_back(row == 0 ? Bytes{0xFF, 0xFF} : Bytes{0x80, 0x01});
        }
        recipe.data = Encode(lines);
        ASSERT_STATUS(Load(recipe), LoadDone);
        uint8_t all = static_cast<uint8_t>((1 << planes) - 1);
        Rows want{std::vector<uint8_t>(16, all), std::vector<uint8_t>(16, 0)};
        want[1][0] = want[1][15] = all;
        EXPECT_EQ(Stored(), want);
    }
}

TEST_F(PcxTest, OnePlaneDepthsUnpackAndTakeTheirColours) {
    // 2 bits: four pixels a byte, the first in the top bits; the four header colours
    // are taken as they stand.
    PcxRecipe two;
    two.bitsPerPixel = 2;
    two.xMax = 6;
    two.bytesPerLine = 2;
    two.colormap = AsymmetricColormap();
    for (int i = 0; i < 12; ++i) two.colormap[i] = static_cast<uint8_t>(i * 5);
    two.data = {0x1B, 0xC1, 0xE4};   // 0 1 2 3, 3 2 1 (0)
    ASSERT_STATUS(Load(two), LoadDone);
    EXPECT_EQ(imageInfo.bitsPerPixel, 4);
    EXPECT_EQ(Stored(), (Rows{{0, 1, 2, 3, 3, 2, 1}}));
    EXPECT_EQ(palette[3].red, 45);
    EXPECT_EQ(palette[3].green, 50);
    EXPECT_EQ(palette[3].blue, 55);

    // 4 bits: two pixels a byte; the header palette in red, green, blue order.
    ResetMachine();
    PcxRecipe four;
    four.bitsPerPixel = 4;
    four.xMax = 4;
    four.bytesPerLine = 3;
    four.colormap = AsymmetricColormap();
    four.data = {0x12, 0x3F, 0xA5};
    ASSERT_STATUS(Load(four), LoadDone);
    EXPECT_EQ(Stored(), (Rows{{1, 2, 3, 15, 10}}));
    EXPECT_EQ(palette[5].red, four.colormap[15] >> 2);
    EXPECT_EQ(palette[5].blue, four.colormap[17] >> 2);

    // 1 bit: black and white on any display.
    ResetMachine();
    PcxRecipe one;
    one.bitsPerPixel = 1;
    one.xMax = 9;
    one.bytesPerLine = 2;
    one.data = {0xA5, 0xC1, 0xC0};
    palette[1] = PaletteEntry{1, 2, 3};
    ASSERT_STATUS(Load(one), LoadDone);
    EXPECT_EQ(Stored(), (Rows{{1, 0, 1, 0, 0, 1, 0, 1, 1, 1}}));
    EXPECT_EQ(palette[0].red, 0);
    EXPECT_EQ(palette[1].red, 63);
    EXPECT_EQ(palette[1].blue, 63);
}

TEST_F(PcxTest, FourPlanesWithoutUsableHeaderColoursTakeTheDefaults) {
    struct Case { const char* what; uint8_t version; bool zeroMap; };
    for (Case c : {Case{"version 3", 3, false}, Case{"all-zero palette", 5, true}}) {
        SCOPED_TRACE(c.what);
        ResetMachine();
        PcxRecipe recipe;
        recipe.version = c.version;
        recipe.bitsPerPixel = 1;
        recipe.planes = 4;
        recipe.xMax = 7;
        recipe.bytesPerLine = 1;
        if (!c.zeroMap) recipe.colormap = AsymmetricColormap();
        recipe.data = {0x00, 0x00, 0x00, 0x00};
        ASSERT_STATUS(Load(recipe), LoadDone);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(palette[i].red, DefaultPcxColours[i][2] >> 2) << i;
            EXPECT_EQ(palette[i].green, DefaultPcxColours[i][1] >> 2) << i;
            EXPECT_EQ(palette[i].blue, DefaultPcxColours[i][0] >> 2) << i;
        }
        EXPECT_EQ(palette[2].blue, 32);   // entry 2 is the dark blue
        EXPECT_EQ(palette[9].red, 63);
    }
}

// The 256 colours at the end are read behind marker 12 in a version 5 file; an 8-bit
// file without them shows a grey ramp, entry i being i / 4 in each component.
TEST_F(PcxTest, EndPaletteIsTakenOnlyBehindItsMarkerElseAGreyRamp) {
    struct Case { const char* what; uint8_t version, marker; bool endPalette; };
    for (Case c : {Case{"version 5, marker 12", 5, 12, true}, Case{"version 5, marker 11", 5, 11, false},
                   Case{"version 3, marker 12", 3, 12, false}, Case{"version 5, too short for one", 5, 0, false}}) {
        SCOPED_TRACE(c.what);
        ResetMachine();
        palette[200] = PaletteEntry{1, 2, 3};
        PcxRecipe recipe;
        recipe.version = c.version;
        recipe.data = {0xC1, 200, 1, 2, 3};
        if (c.marker != 0) {
            Bytes end = EndPalette(c.marker);
            recipe.data.insert(recipe.data.end(), end.begin(), end.end());
        }
        ASSERT_STATUS(Load(recipe), LoadDone);
        EXPECT_EQ(Stored(), (Rows{{200, 1, 2, 3}}));
        if (c.endPalette) {
            EXPECT_EQ(palette[200].red, 200 >> 2);
            EXPECT_EQ(palette[200].green, 55 >> 2);
            EXPECT_EQ(palette[200].blue, ((200 * 37) & 255) >> 2);
            EXPECT_EQ(DacColour(200), static_cast<uint32_t>(50 << 16 | 13 << 8 | (((200 * 37) & 255) >> 2)));
            continue;
        }
        for (int i : {0, 1, 3, 4, 200, 255}) {
            SCOPED_TRACE(i);
            uint8_t level = static_cast<uint8_t>(i / 4);
            EXPECT_EQ(palette[i].red, level);
            EXPECT_EQ(palette[i].green, level);
            EXPECT_EQ(palette[i].blue, level);
            EXPECT_EQ(DacColour(i), static_cast<uint32_t>(level) * 0x010101u);
        }
    }
}

// Two and three planes of one bit make 4 and 8 pixel values: they take that many header
// colours when the header palette is usable (the four-plane rule: a version other than 3
// and some non-zero byte), the rest of the 16 and all of them otherwise built-in.
TEST_F(PcxTest, TwoAndThreePlanesTakeTheHeaderColoursTheyCanShow) {
    struct Case { const char* what; int8_t planes; uint8_t version; bool zeroMap; bool header; };
    for (Case c : {Case{"two planes", 2, 5, false, true}, Case{"three planes", 3, 5, false, true},
                   Case{"two planes, version 3", 2, 3, false, false},
                   Case{"three planes, all-zero palette", 3, 5, true, false}}) {
        SCOPED_TRACE(c.what);
        ResetMachine();
        PcxRecipe recipe;
        recipe.version = c.version;
        recipe.bitsPerPixel = 1;
        recipe.planes = c.planes;
        recipe.xMax = 7;
        recipe.bytesPerLine = 1;
        if (!c.zeroMap) recipe.colormap = AsymmetricColormap();
        // Pixel n is n: plane k holds bit k of each pixel value.
        std::vector<Bytes> lines{{0x55}, {0x33}, {0x0F}};
        lines.resize(static_cast<size_t>(c.planes));
        recipe.data = Encode(lines);
        ASSERT_STATUS(Load(recipe, 18), LoadDone);
        uint8_t values = static_cast<uint8_t>(1 << c.planes);
        Rows want(1);
        for (int x = 0; x < 8; ++x) want[0].push_back(static_cast<uint8_t>(x % values));
        EXPECT_EQ(Stored(), want);
        for (int i = 0; i < 16; ++i) {
            SCOPED_TRACE(i);
            PaletteEntry expected{static_cast<uint8_t>(DefaultPcxColours[i][2] >> 2),
                                  static_cast<uint8_t>(DefaultPcxColours[i][1] >> 2),
                                  static_cast<uint8_t>(DefaultPcxColours[i][0] >> 2)};
            if (c.header && i < values) {
                expected = PaletteEntry{static_cast<uint8_t>(recipe.colormap[3 * i] >> 2),
                                        static_cast<uint8_t>(recipe.colormap[3 * i + 1] >> 2),
                                        static_cast<uint8_t>(recipe.colormap[3 * i + 2] >> 2)};
            }
            EXPECT_EQ(palette[i].red, expected.red);
            EXPECT_EQ(palette[i].green, expected.green);
            EXPECT_EQ(palette[i].blue, expected.blue);
            EXPECT_EQ(DacColour(i), static_cast<uint32_t>(expected.red << 16 | expected.green << 8 | expected.blue));
        }
    }
}

// Several planes of 3, 5, 6 or 7 bits are read one bit a plane, so a plane line of
// ceil(width / 8) bytes holds the width.
TEST_F(PcxTest, DeeperBitCountsOnSeveralPlanesReadOneBitAPlane) {
    struct Case { int8_t bits, planes; };
    for (Case c : {Case{3, 2}, Case{5, 3}, Case{6, 4}, Case{7, 4}}) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.planes) << " planes of " << static_cast<int>(c.bits));
        ResetMachine();
        PcxRecipe recipe;
        recipe.bitsPerPixel = c.bits;
        recipe.planes = c.planes;
        recipe.xMax = 9;   // 10 pixels: 2 bytes a plane line
        recipe.bytesPerLine = 2;
        std::vector<Bytes> lines{{0x55, 0x40}, {0x33, 0x00}, {0x0F, 0xC0}, {0x00, 0xC0}};
        lines.resize(static_cast<size_t>(c.planes));
        recipe.data = Encode(lines);
        ASSERT_STATUS(Load(recipe, 18), LoadDone);
        EXPECT_EQ(imageInfo.bitsPerPixel, 4);
        Rows want{{0, 1, 2, 3, 4, 5, 6, 7, 12, 13}};
        uint8_t mask = static_cast<uint8_t>((1 << c.planes) - 1);
        for (uint8_t& value : want[0]) value &= mask;
        EXPECT_EQ(Stored(), want);
    }
}

// On a two-colour display the end palette reaches the Palette but not the DAC, and
// entries 0 and 1 become black and white.
TEST_F(PcxTest, EndPaletteOnATwoColourDisplayIsNotProgrammed) {
    _setvideomode(17);
    uint32_t dac200 = DacColour(200);
    PcxRecipe recipe;
    recipe.data = {0xC1, 200, 1, 0, 1};
    Bytes end = EndPalette(12);
    recipe.data.insert(recipe.data.end(), end.begin(), end.end());
    ASSERT_STATUS(Load(recipe, 17), LoadDone);
    EXPECT_EQ(displayInfo.bitsPerPixel, 1);
    EXPECT_EQ(palette[200].red, 200 >> 2);
    EXPECT_EQ(palette[200].green, 55 >> 2);
    EXPECT_EQ(DacColour(200), dac200);
    EXPECT_EQ(palette[0].red, 0);
    EXPECT_EQ(palette[1].green, 63);
    EXPECT_EQ(DacColour(1), 0x3F3F3Fu);
}

// A full disk: the row whose batch cannot be written fails the load with 2, and that row
// is still drawn.
TEST_F(PcxTest, RowThatCannotBeStoredFailsAfterItIsShown) {
    PlatformConfigureForTest("MEMORY_KB", "100");   // no block for the store: the work file
    SetDiskSpace(30000);                            // the first 65000-byte append falls short
    PcxRecipe recipe;
    recipe.xMax = 999;
    recipe.yMax = 99;
    recipe.bytesPerLine = 1000;
    std::vector<Bytes> lines(100, Bytes(1000, 9));
    lines[64] = Bytes(1000, 77);   // the 65th row fills the batch
    recipe.data = Encode(lines);
    ASSERT_STATUS(Load(recipe), LoadFailed);
    EXPECT_EQ(imageInfo.currentRow, 64);
    EXPECT_EQ(ScreenPixelIndex(5, 64), 77);
    EXPECT_EQ(ScreenPixelIndex(5, 65), 0);
}

// The stored row is the width; the rest of the line lengths is the file's and the buffers'.
TEST_F(PcxTest, LineLengthsFollowTheDepth) {
    struct Case { const char* what; int8_t bits, planes; int16_t width; uint16_t bytesPerLine;
                  uint16_t fileRowBytes, stride, total; };
    for (Case c : {Case{"8 bits, pad byte", 8, 1, 101, 102, 104, 102, 104},
                   Case{"four planes of 640", 1, 4, 640, 80, 320, 80, 320},
                   Case{"1 bit of 17", 1, 1, 17, 4, 4, 4, 4},
                   Case{"4 bits of 5", 4, 1, 5, 3, 4, 1, 4}}) {
        SCOPED_TRACE(c.what);
        ResetMachine();
        PcxRecipe recipe;
        recipe.bitsPerPixel = c.bits;
        recipe.planes = c.planes;
        recipe.xMax = static_cast<int16_t>(c.width - 1);
        recipe.yMax = 1;
        recipe.bytesPerLine = c.bytesPerLine;
        std::vector<Bytes> lines;
        for (int i = 0; i < 2 * c.planes; ++i) {
            Bytes line(c.bytesPerLine);
            for (size_t j = 0; j < line.size(); ++j) line[j] = static_cast<uint8_t>((j * 7 + i * 3) % 0xC0);
            lines.push_back(line);
        }
        recipe.data = Encode(lines);
        ASSERT_STATUS(Load(recipe), LoadDone);
        EXPECT_EQ(imageInfo.fileRowBytes, c.fileRowBytes);
        EXPECT_EQ(pcxState.planeStride, c.stride);
        EXPECT_EQ(pcxState.scanLineTotal, c.total);
        EXPECT_EQ(imageInfo.rowLength, c.width);
        if (c.bits == 8) {
            Rows want;
            for (int y = 0; y < 2; ++y) want.emplace_back(lines[y].begin(), lines[y].begin() + c.width);
            EXPECT_EQ(Stored(), want);
        }
    }
}

TEST_F(PcxTest, FileCutShortInsideTheDataShowsTheRowsItHolds) {
    PcxRecipe recipe;
    recipe.yMax = 2;
    recipe.data = {0xC4, 0x01, 0xC4, 0x02, 0xC3};   // row 2 is missing, its run cut
    ASSERT_STATUS(Load(recipe), LoadDone);
    EXPECT_STREQ(loadReason, "PCX cut short after row 2 of 3; the rest shows as colour 0");
    EXPECT_EQ(Stored(), (Rows{{1, 1, 1, 1}, {2, 2, 2, 2}, {0, 0, 0, 0}}));
}

TEST_F(PcxTest, HeadersTheDecoderCannotHoldAreRefused) {
    struct Case { const char* what; PcxRecipe recipe; };
    auto with = [](auto change) {
        PcxRecipe recipe;
        recipe.data = Bytes(64, 1);
        change(recipe);
        return recipe;
    };
    std::vector<Case> cases = {
        {"BytesPerLine 0", with([](PcxRecipe& r) { r.bytesPerLine = 0; })},
        {"8-bit line too short", with([](PcxRecipe& r) { r.bytesPerLine = 3; })},
        {"1-bit line too short", with([](PcxRecipe& r) { r.bitsPerPixel = 1; r.xMax = 16; r.bytesPerLine = 2; })},
        {"four-plane line too short",
         with([](PcxRecipe& r) { r.bitsPerPixel = 1; r.planes = 4; r.xMax = 8; r.bytesPerLine = 1; })},
        {"three planes of 5 bits, line too short",
         with([](PcxRecipe& r) { r.bitsPerPixel = 5; r.planes = 3; r.xMax = 16; r.bytesPerLine = 2; })},
        // Planes of more than one bit would make pixels of up to 16 bits, and no
        // colours come for them.
        {"two planes of 2 bits", with([](PcxRecipe& r) { r.bitsPerPixel = 2; r.planes = 2; r.bytesPerLine = 1; })},
        {"four planes of 2 bits", with([](PcxRecipe& r) { r.bitsPerPixel = 2; r.planes = 4; r.bytesPerLine = 1; })},
        {"three planes of 4 bits", with([](PcxRecipe& r) { r.bitsPerPixel = 4; r.planes = 3; r.bytesPerLine = 2; })},
        {"four planes of 4 bits", with([](PcxRecipe& r) { r.bitsPerPixel = 4; r.planes = 4; r.bytesPerLine = 2; })},
        {"Xmax below Xmin", with([](PcxRecipe& r) { r.xMin = 5; r.xMax = 3; })},
        {"height 0", with([](PcxRecipe& r) { r.yMin = 1; r.yMax = 0; })},
        {"width beyond 16 bits signed", with([](PcxRecipe& r) { r.xMin = -30000; r.xMax = 30000; })},
        {"8-bit line of 2047", with([](PcxRecipe& r) { r.bytesPerLine = 2047; })},
        {"4-bit line of 2047", with([](PcxRecipe& r) { r.bitsPerPixel = 4; r.bytesPerLine = 2047; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetMachine();
        EXPECT_STATUS(Load(c.recipe), LoadBadFile);
        EXPECT_EQ(rowStore.storeSize, 0u);
    }
}

// Batches end between run items only: a run that finishes many rows finishes them all.
TEST_F(PcxTest, BatchesEndBetweenRunItems) {
    PcxRecipe recipe;
    recipe.xMax = 0;
    recipe.yMax = 99;
    recipe.bytesPerLine = 1;
    std::vector<Bytes> lines;
    for (int y = 0; y < 100; ++y) lines.push_back({static_cast<uint8_t>(y)});
    struct Case { const char* what; Bytes data; std::vector<int> statuses, rows; };
    std::vector<Case> cases = {
        {"a run of one a row", Encode(lines), {0, 0, 0, 1}, {25, 50, 75, 100}},
        {"one run of 63 rows, then 37", {0xFF, 5, 0xE5, 6}, {0, 1}, {63, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetMachine();
        recipe.data = c.data;
        SetImagePaths(WriteScratchFile("tall.pcx", MakePcx(recipe)), ScratchDir() + "/vwrtmp.$$$");
        loadImagePath = imagePath;
        loadWorkPath = workFilePath;
        loadBatchRows = 25;
        ASSERT_EQ(DetectFormat(imagePath), 1);
        std::vector<int> statuses, rows;
        for (int call = 0; call < 5; ++call) {
            statuses.push_back(DecodeNextBatch());
            rows.push_back(imageInfo.currentRow);
            if (statuses.back() != LoadContinue) break;
        }
        EXPECT_EQ(statuses, c.statuses);
        EXPECT_EQ(rows, c.rows);
    }
}

}  // namespace

namespace {

// Long random streams of runs and single bytes, read byte by byte the plain way here:
// every row must come out as that reading gives it, wherever the runs fall.
TEST_F(PcxTest, RandomStreamsDecodeAsReadByteByByte) {
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        ResetMachine();
        bool planar = trial % 2 == 1;
        int width = 1 + static_cast<int>(next(planar ? 700 : 300));
        int height = 1 + static_cast<int>(next(40));
        int planes = planar ? 4 : 1;
        int minimum = planar ? (width + 7) / 8 : width;
        uint16_t bytesPerLine = static_cast<uint16_t>(minimum + next(5));
        uint16_t stride = static_cast<uint16_t>(planar ? (4 * ((width * 4 + 31) / 32)) / 4 : bytesPerLine);
        uint16_t rowBytes = static_cast<uint16_t>(4 * ((width * (planar ? 4 : 8) + 31) / 32));
        uint16_t total = std::max<uint16_t>(static_cast<uint16_t>(planes * stride), rowBytes);

        // The stream, and the scan lines it makes, byte by byte.
        Bytes data;
        std::vector<uint8_t> lineBuffer(2046, 0);
        Rows want;
        int plane = 0, column = 0, lineBytes = 0;
        while (static_cast<int>(want.size()) < height) {
            uint8_t value = static_cast<uint8_t>(next(4) == 0 ? 0xC0 + next(64) : next(256));
            uint32_t count = 1;
            uint32_t kind = next(3);
            if (kind == 0 || value >= 0xC0) {
                count = next(64);
                data.push_back(static_cast<uint8_t>(0xC0 | count));
            }
            data.push_back(value);
            for (uint32_t i = 0; i < count && static_cast<int>(want.size()) < height; ++i) {
                int at = plane * stride + column;
                if (at < total) {
                    lineBuffer[at] = value;
                    ++column;
                }
                if (++lineBytes < bytesPerLine) continue;
                lineBytes = 0;
                column = 0;
                if (++plane < planes) continue;
                plane = 0;
                std::vector<uint8_t> row(width);
                for (int x = 0; x < width; ++x) {
                    if (!planar) {
                        row[x] = lineBuffer[x];
                        continue;
                    }
                    for (int k = 0; k < 4; ++k) {
                        if (lineBuffer[k * stride + x / 8] & (0x80 >> (x % 8))) row[x] |= static_cast<uint8_t>(1 << k);
                    }
                }
                want.push_back(row);
            }
        }
        PcxRecipe recipe;
        recipe.bitsPerPixel = static_cast<int8_t>(planar ? 1 : 8);
        recipe.planes = static_cast<int8_t>(planes);
        recipe.xMax = static_cast<int16_t>(width - 1);
        recipe.yMax = static_cast<int16_t>(height - 1);
        recipe.bytesPerLine = bytesPerLine;
        recipe.data = data;
        ASSERT_STATUS(Load(recipe), LoadDone);
        ASSERT_EQ(Stored(), want);
    }
}

}  // namespace

namespace {

struct StreamResult {
    Rows rows;                              // the rows finished
    std::vector<int> statuses, batchRows;   // each batch's status and the rows done after it
};

// Reads data item by item, byte by byte, as the decoder is meant to: scan lines of
// the given shape, batches of 25 rows that end only between items.
StreamResult ReadByteByByte(const Bytes& data, bool encoded, int bits, int planes, int width, int height,
                            uint16_t bytesPerLine) {
    int inner = bits == 8 ? 8 : planes > 1 || bits > 1 ? 4 : 1;
    int rowBytes = 4 * ((width * inner + 31) / 32);
    int stride = inner == 8 ? bytesPerLine : inner == 4 ? rowBytes / 4 : 2 * ((width + 15) / 16);
    int total = std::max(planes * stride, rowBytes);
    std::vector<uint8_t> line(2046 + 4096, 0);
    StreamResult result;
    int plane = 0, column = 0, lineBytes = 0, stop = 25;
    size_t at = 0;
    for (;;) {
        if (at >= data.size()) break;
        uint8_t value = data[at++];
        uint32_t count = 1;
        if (encoded && value >= 0xC0) {
            if (at >= data.size()) break;
            count = value & 0x3F;
            value = data[at++];
        }
        for (uint32_t i = 0; i < count; ++i) {
            if (plane * stride + column < total) line[plane * stride + column++] = value;
            if (++lineBytes < bytesPerLine) continue;
            lineBytes = 0;
            column = 0;
            if (++plane < planes) continue;
            plane = 0;
            std::vector<uint8_t> row(width, 0);
            for (int x = 0; x < width; ++x) {
                if (planes > 1 && bits == 1) {
                    for (int k = 0; k < planes; ++k) {
                        if (line[k * stride + x / 8] & (0x80 >> (x % 8))) row[x] |= static_cast<uint8_t>(1 << k);
                    }
                } else {
                    int bit = x * bits;
                    row[x] = static_cast<uint8_t>((line[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1));
                }
            }
            result.rows.push_back(row);
            if (static_cast<int>(result.rows.size()) >= height) {
                result.statuses.push_back(LoadDone);
                result.batchRows.push_back(height);
                return result;
            }
        }
        if (static_cast<int>(result.rows.size()) >= stop) {
            result.statuses.push_back(LoadContinue);
            result.batchRows.push_back(static_cast<int>(result.rows.size()));
            stop = static_cast<int>(result.rows.size()) + 25;
        }
    }
    // Cut short: the rows decoded stand, the rest are colour 0.
    result.statuses.push_back(LoadDone);
    result.batchRows.push_back(static_cast<int>(result.rows.size()));
    result.rows.resize(static_cast<size_t>(height), std::vector<uint8_t>(static_cast<size_t>(width), 0));
    return result;
}

}  // namespace

// Streams of every depth and plane count, with long stretches of single bytes, long
// and empty runs, padded plane lines, several input chunks and batches, plain lines,
// bytes after the last row and data cut short: rows, statuses and the row count at
// each batch's end must be those of the byte-by-byte reading.
TEST_F(PcxTest, RandomStreamsOfEveryShapeDecodeAsReadByteByByte) {
    uint32_t seed = 2024;
    auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    struct Shape { int bits, planes, widest; };
    const Shape shapes[] = {{8, 1, 2000}, {4, 1, 2000}, {2, 1, 2000}, {1, 1, 2000},
                            {1, 2, 1000}, {1, 3, 1000}, {1, 4, 1000}};
    for (int trial = 0; trial < 210; ++trial) {
        SCOPED_TRACE(trial);
        const Shape& shape = shapes[trial % 7];
        int width = 1 + static_cast<int>(next(static_cast<uint32_t>(trial % 3 == 0 ? 40 : shape.widest)));
        int height = 1 + static_cast<int>(next(trial % 5 == 0 ? 90 : 30));
        int lineBits = width * shape.bits;
        uint16_t bytesPerLine = static_cast<uint16_t>((lineBits + 7) / 8 + (next(3) == 0 ? next(9) : 0));
        if (shape.bits == 8 && bytesPerLine > 2046) bytesPerLine = 2046;
        bool encoded = trial % 11 != 5;
        int cut = static_cast<int>(next(6));   // 0: cut the data short somewhere

        Bytes data;
        uint64_t bytesWanted = static_cast<uint64_t>(height) * shape.planes * bytesPerLine;
        uint64_t bytesMade = 0;
        while (bytesMade < bytesWanted + (cut == 1 ? 50 : 0)) {
            uint32_t kind = encoded ? next(8) : 0;
            if (kind <= 2) {
                // A stretch of single bytes, short or long.
                uint32_t n = 1 + next(kind == 0 ? 300 : 6);
                for (uint32_t i = 0; i < n; ++i) {
                    data.push_back(static_cast<uint8_t>(encoded ? next(0xC0) : next(256)));
                }
                bytesMade += n;
            } else {
                uint32_t count = kind == 3 ? 1 : next(64);
                data.push_back(static_cast<uint8_t>(0xC0 | count));
                data.push_back(static_cast<uint8_t>(next(4) == 0 ? 0xC0 + next(64) : next(256)));
                bytesMade += count;
            }
        }
        if (cut == 0) data.resize(next(static_cast<uint32_t>(data.size())));

        StreamResult want = ReadByteByByte(data, encoded, shape.bits, shape.planes, width, height, bytesPerLine);
        PcxRecipe recipe;
        recipe.encoding = encoded ? 1 : 0;
        recipe.bitsPerPixel = static_cast<int8_t>(shape.bits);
        recipe.planes = static_cast<int8_t>(shape.planes);
        recipe.xMax = static_cast<int16_t>(width - 1);
        recipe.yMax = static_cast<int16_t>(height - 1);
        recipe.bytesPerLine = bytesPerLine;
        recipe.data = data;

        ResetMachine();
        SetImagePaths(WriteScratchFile("stream.pcx", MakePcx(recipe)), ScratchDir() + "/vwrtmp.$$$");
        _setvideomode(19);
        loadImagePath = imagePath;
        loadWorkPath = workFilePath;
        loadBatchRows = 25;
        ASSERT_EQ(DetectFormat(imagePath), 1);
        std::vector<int> statuses, batchRows;
        for (size_t call = 0; call < want.statuses.size() + 1; ++call) {
            statuses.push_back(DecodeNextBatch());
            batchRows.push_back(imageInfo.currentRow);
            if (statuses.back() != LoadContinue) break;
        }
        ASSERT_EQ(statuses, want.statuses);
        ASSERT_EQ(batchRows, want.batchRows);
        ResetMachine();
        ASSERT_STATUS(Load(recipe), want.statuses.back());
        if (want.statuses.back() == LoadDone) {
            ASSERT_EQ(Stored(), want.rows);
        }
    }
}
