// The bitmap decoder through whole loads on the emulated PC: small bitmaps written
// here from a recipe, read back from the row store and the palette.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "decode/bmp.h"
#include "load/load.h"
#include "image/row_store.h"
#include "image/video_mode.h"
#include "platform/graph.h"
#include "platform/testing.h"
#include "shell/viewer.h"
#include "tests/support.h"
#include "view/view_state.h"

namespace {

using Rows = std::vector<std::vector<uint8_t>>;
struct Rgb { uint8_t red, green, blue; };   // 8-bit components as the file holds them

// A bitmap as a recipe: the rows are pixel values, top row first.
struct BmpRecipe {
    uint32_t headerSize = 40;     // 40 Windows, 12 OS/2
    int32_t width = 4;
    int32_t height = 2;           // negative: rows stored top first
    uint16_t planes = 1;
    uint16_t bits = 8;
    uint32_t compression = 0;
    std::vector<Rgb> colours;     // the colour table
    Rows rows;                    // empty: every pixel 0
    int64_t offset = -1;          // pixel data offset; -1 right behind the colour table
    uint8_t pad = 0xEE;           // the bytes that round a file row up to 4
    size_t cutTo = 0;             // non-zero: the file ends after this many bytes
};

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

uint32_t FileRowBytes(int32_t width, int bits) { return 4 * ((static_cast<uint32_t>(width) * bits + 31) / 32); }

std::vector<uint8_t> PackRow(const std::vector<uint8_t>& pixels, int32_t width, int bits, uint8_t pad) {
    uint32_t rowBytes = FileRowBytes(width, bits);
    uint32_t used = (static_cast<uint32_t>(width) * bits + 7) / 8;
    std::vector<uint8_t> row(rowBytes, 0);
    for (uint32_t i = used; i < rowBytes; ++i) row[i] = pad;
    for (int32_t x = 0; x < width; ++x) {
        uint8_t v = x < static_cast<int32_t>(pixels.size()) ? pixels[x] : 0;
        if (bits == 8) row[x] = v;
        if (bits == 4) row[x / 2] |= static_cast<uint8_t>(x % 2 ? v & 15 : (v & 15) << 4);
        if (bits == 1) row[x / 8] |= static_cast<uint8_t>((v & 1) << (7 - x % 8));
    }
    return row;
}

std::vector<uint8_t> MakeBmp(const BmpRecipe& r) {
    bool os2 = r.headerSize == 12;
    uint32_t tableStart = os2 ? 26 : 54;
    uint32_t entrySize = os2 ? 3 : 4;
    uint32_t offset = r.offset >= 0 ? static_cast<uint32_t>(r.offset)
                                    : tableStart + entrySize * static_cast<uint32_t>(r.colours.size());
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, 0);              // file size, not read
    Put32(out, 0);              // reserved
    Put32(out, offset);         // pixel data
    Put32(out, r.headerSize);
    if (os2) {
        Put16(out, static_cast<uint32_t>(r.width));
        Put16(out, static_cast<uint32_t>(r.height));
        Put16(out, r.planes);
        Put16(out, r.bits);
    } else {
        Put32(out, static_cast<uint32_t>(r.width));
        Put32(out, static_cast<uint32_t>(r.height));
        Put16(out, r.planes);
        Put16(out, r.bits);
        Put32(out, r.compression);
        for (int i = 0; i < 5; ++i) Put32(out, 0);   // image size, resolutions, colours
    }
    for (const Rgb& c : r.colours) {
        out.push_back(c.blue);
        out.push_back(c.green);
        out.push_back(c.red);
        if (!os2) out.push_back(0);
    }
    while (out.size() < offset) out.push_back(0x5A);
    out.resize(offset);
    int32_t rows = r.width <= 0 ? 0 : r.height < 0 ? -r.height : r.height;   // no rows for a bad width
    for (int32_t i = 0; i < rows; ++i) {
        int32_t y = r.height < 0 ? i : rows - 1 - i;   // the image row stored i-th
        std::vector<uint8_t> pixels = y < static_cast<int32_t>(r.rows.size()) ? r.rows[y] : std::vector<uint8_t>{};
        std::vector<uint8_t> packed = PackRow(pixels, r.width, r.bits, r.pad);
        out.insert(out.end(), packed.begin(), packed.end());
    }
    if (r.cutTo != 0) out.resize(r.cutTo);
    return out;
}

// Colours whose three components differ, so that a swapped channel shows.
std::vector<Rgb> DistinctColours(int count) {
    std::vector<Rgb> colours;
    for (int i = 0; i < count; ++i) {
        colours.push_back(Rgb{static_cast<uint8_t>(4 * (i % 64)), static_cast<uint8_t>(4 * ((i * 7 + 20) % 64)),
                              static_cast<uint8_t>(4 * ((i * 13 + 40) % 64) + 3)});
    }
    return colours;
}

Rows Pattern(int width, int height, int bits) {
    Rows rows(height, std::vector<uint8_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) rows[y][x] = static_cast<uint8_t>((x * 5 + y * 3 + x * y) % (1 << bits));
    }
    return rows;
}

class BmpTest : public MachineTest {
protected:
    // Loads in mode 19, so no reduction changes the stored values.
    int16_t Load(const BmpRecipe& recipe, int16_t mode = 19) {
        std::string path = WriteScratchFile("image.bmp", MakeBmp(recipe));
        SetImagePaths(path, ScratchDir() + "/vwrtmp.$$$");
        _setvideomode(mode);
        return LoadImage(mode, 1);
    }

    Rows Stored() { return StoredRows(); }
};

// Row lengths: the file rounds rows up to 4 bytes; only the width is stored.
TEST_F(BmpTest, RowsOfEveryDepthComeBackTopFirst) {
    struct Case { uint16_t bits; int32_t width; uint16_t fileRowBytes; };
    for (Case c : {Case{4, 5, 4}, Case{1, 33, 8}, Case{8, 3, 4}, Case{8, 8, 8}, Case{4, 16, 8}, Case{1, 1, 4}}) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, width " << c.width);
        ResetMachine();
        BmpRecipe recipe;
        recipe.bits = c.bits;
        recipe.width = c.width;
        recipe.height = 7;
        recipe.colours = DistinctColours(1 << c.bits);
        recipe.rows = Pattern(c.width, 7, c.bits);
        ASSERT_STREQ(LoadStatusName(Load(recipe)), LoadStatusName(LoadDone));
        EXPECT_EQ(imageInfo.fileRowBytes, c.fileRowBytes);
        EXPECT_EQ(imageInfo.rowLength, c.width);
        EXPECT_EQ(imageInfo.bitsPerPixel, c.bits);
        EXPECT_EQ(Stored(), recipe.rows);
    }
}

TEST_F(BmpTest, NegativeHeightIsReadTopDown) {
    BmpRecipe recipe;
    recipe.width = 6;
    recipe.height = -30;
    recipe.colours = DistinctColours(256);
    recipe.rows = Pattern(6, 30, 8);
    ASSERT_STREQ(LoadStatusName(Load(recipe)), LoadStatusName(LoadDone));
    EXPECT_EQ(imageInfo.height, 30);
    EXPECT_EQ(rowStore.storeSize, 6u * 30 + 5);
    EXPECT_EQ(Stored(), recipe.rows);
}

TEST_F(BmpTest, ColourTablesOfBothHeadersFillThePaletteAndTheDac) {
    for (uint32_t headerSize : {40u, 12u}) {
        SCOPED_TRACE(headerSize == 40 ? "Windows" : "OS/2");
        ResetMachine();
        BmpRecipe recipe;
        recipe.headerSize = headerSize;
        recipe.bits = 4;
        recipe.width = 9;
        recipe.height = 3;
        recipe.colours = DistinctColours(16);
        recipe.rows = Pattern(9, 3, 4);
        ASSERT_STREQ(LoadStatusName(Load(recipe)), LoadStatusName(LoadDone));
        EXPECT_EQ(bmpState.entries, 16);
        for (int i = 0; i < 16; ++i) {
            const Rgb& c = recipe.colours[i];
            uint32_t want = static_cast<uint32_t>(c.red >> 2) << 16 | (c.green >> 2) << 8 | c.blue >> 2;
            EXPECT_EQ(palette[i].red, c.red >> 2) << "entry " << i;
            EXPECT_EQ(palette[i].green, c.green >> 2) << "entry " << i;
            EXPECT_EQ(palette[i].blue, c.blue >> 2) << "entry " << i;
            EXPECT_EQ(DacColour(i), want) << "DAC " << i;
        }
        EXPECT_EQ(Stored(), recipe.rows);
    }
}

TEST_F(BmpTest, PixelDataRightBehindTheHeaderKeepsThePalette) {
    palette[3] = PaletteEntry{1, 2, 3};
    BmpRecipe recipe;
    recipe.rows = {{3, 0, 1, 2}, {2, 3, 0, 1}};
    ASSERT_STREQ(LoadStatusName(Load(recipe)), LoadStatusName(LoadDone));
    EXPECT_EQ(imageInfo.pixelDataOffset, 54u);
    EXPECT_EQ(bmpState.entries, 0);
    EXPECT_EQ(palette[3].red, 1);
    EXPECT_EQ(palette[3].blue, 3);
    EXPECT_EQ(Stored(), recipe.rows);
}

// A gap of 300 entries: the palette takes 256 and the pixels still start at the offset.
TEST_F(BmpTest, GapLargerThanThePaletteFillsAllEntriesAndSkipsTheRest) {
    BmpRecipe recipe;
    recipe.colours = DistinctColours(300);
    recipe.rows = {{255, 0, 1, 2}, {2, 254, 0, 1}};
    ASSERT_STREQ(LoadStatusName(Load(recipe)), LoadStatusName(LoadDone));
    EXPECT_EQ(bmpState.entries, 256);
    EXPECT_EQ(palette[255].red, recipe.colours[255].red >> 2);
    EXPECT_EQ(palette[255].blue, recipe.colours[255].blue >> 2);
    EXPECT_EQ(Stored(), recipe.rows);
}

// Rows past the end of the file read as zeros; a row cut in two keeps its first part.
TEST_F(BmpTest, CutShortFileShowsColourZeroWhereRowsAreMissing) {
    BmpRecipe recipe;
    recipe.width = 8;
    recipe.height = 4;
    recipe.colours = DistinctColours(256);
    recipe.rows = {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16},
                   {17, 18, 19, 20, 21, 22, 23, 24}, {25, 26, 27, 28, 29, 30, 31, 32}};
    size_t full = MakeBmp(recipe).size();
    recipe.cutTo = full - 8 - 5;   // row 0 gone, row 1 holds 3 of its 8 bytes
    ASSERT_STREQ(LoadStatusName(Load(recipe)), LoadStatusName(LoadDone));
    Rows want = recipe.rows;
    want[0] = std::vector<uint8_t>(8, 0);
    want[1] = {9, 10, 11, 0, 0, 0, 0, 0};
    EXPECT_EQ(Stored(), want);
}

TEST_F(BmpTest, PixelDataAtTheEndOfTheFileGivesAnImageOfColourZero) {
    BmpRecipe recipe;
    recipe.colours = DistinctColours(2);
    recipe.rows = {{1, 1, 1, 1}, {1, 1, 1, 1}};
    recipe.offset = 54 + 2 * 4;   // right behind the colour table, where the file ends
    recipe.cutTo = 54 + 2 * 4;
    ASSERT_STREQ(LoadStatusName(Load(recipe)), LoadStatusName(LoadDone));
    EXPECT_EQ(imageInfo.pixelDataOffset, imageInfo.fileLength);
    EXPECT_EQ(Stored(), Rows(2, std::vector<uint8_t>(4, 0)));
}

TEST_F(BmpTest, HeadersTheDecoderCannotShowAreRefused) {
    struct Case { const char* what; BmpRecipe recipe; };
    auto with = [](auto change) {
        BmpRecipe recipe;
        recipe.colours = DistinctColours(2);
        change(recipe);
        return recipe;
    };
    std::vector<Case> cases = {
        {"header size 64 past the end of the file", with([](BmpRecipe& r) { r.headerSize = 64; })},
        {"header size 108 past the end of the file", with([](BmpRecipe& r) { r.headerSize = 108; })},
        {"header size 13", with([](BmpRecipe& r) { r.headerSize = 13; })},
        {"header size 65", with([](BmpRecipe& r) { r.headerSize = 65; r.offset = 100; })},
        {"header size 200", with([](BmpRecipe& r) { r.headerSize = 200; r.offset = 300; })},
        {"RLE8 of 4 bits", with([](BmpRecipe& r) { r.compression = 1; r.bits = 4; })},
        {"RLE4 of 8 bits", with([](BmpRecipe& r) { r.compression = 2; })},
        {"bit fields of 24 bits", with([](BmpRecipe& r) { r.compression = 3; r.bits = 24; r.offset = 66; })},
        {"embedded JPEG", with([](BmpRecipe& r) { r.compression = 4; })},
        {"embedded PNG", with([](BmpRecipe& r) { r.compression = 5; })},
        {"compression 11", with([](BmpRecipe& r) { r.compression = 11; })},
        {"64 bits", with([](BmpRecipe& r) { r.bits = 64; })},
        {"3 bits", with([](BmpRecipe& r) { r.bits = 3; })},
        {"two planes", with([](BmpRecipe& r) { r.planes = 2; })},
        {"OS/2 with two planes", with([](BmpRecipe& r) { r.headerSize = 12; r.planes = 2; })},
        {"width 0", with([](BmpRecipe& r) { r.width = 0; })},
        {"height 0", with([](BmpRecipe& r) { r.height = 0; })},
        {"negative width", with([](BmpRecipe& r) { r.width = -4; })},
        {"height beyond 16 bits signed", with([](BmpRecipe& r) { r.height = 40000; r.cutTo = 200; })},
        {"OS/2 width of 0x8000", with([](BmpRecipe& r) { r.headerSize = 12; r.width = 0x8000; r.cutTo = 200; })},
        {"pixel data offset 0", with([](BmpRecipe& r) { r.offset = 0; })},
        {"pixel data beyond the end", with([](BmpRecipe& r) { r.offset = 400; r.cutTo = 300; })},
        {"file of 53 bytes", with([](BmpRecipe& r) { r.cutTo = 53; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetMachine();
        EXPECT_STREQ(LoadStatusName(Load(c.recipe)), LoadStatusName(LoadBadFile));
        EXPECT_EQ(rowStore.storeSize, 0u);
    }
}

// Rows on either side of the static buffers' sizes, and far past them: the buffers are
// sized for the rows.
TEST_F(BmpTest, WideRowsAreAccepted) {
    struct Case { uint16_t bits; int32_t width; };
    for (Case c : {Case{8, 2044}, Case{8, 2045}, Case{4, 2040}, Case{4, 2041}, Case{1, 4064}, Case{1, 4065},
                   Case{8, 9000}, Case{1, 32767}}) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, width " << c.width);
        ResetMachine();
        BmpRecipe recipe;
        recipe.bits = c.bits;
        recipe.width = c.width;
        recipe.height = 2;
        recipe.colours = DistinctColours(1 << c.bits);
        recipe.rows = Pattern(c.width, 2, c.bits);
        ASSERT_STREQ(LoadStatusName(Load(recipe)), LoadStatusName(LoadDone));
        EXPECT_EQ(Stored(), recipe.rows);
    }
}

// The batch rule: 25 rows a call, the call that delivers the last row returns 1.
TEST_F(BmpTest, HundredRowsTakeFourCalls) {
    BmpRecipe recipe;
    recipe.width = 3;
    recipe.height = 100;
    recipe.colours = DistinctColours(256);
    recipe.rows = Pattern(3, 100, 8);
    SetImagePaths(WriteScratchFile("tall.bmp", MakeBmp(recipe)), ScratchDir() + "/vwrtmp.$$$");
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
    EXPECT_EQ(statuses, (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(rows, (std::vector<int>{25, 50, 75, 100}));
}

// A full disk: the row whose batch cannot be written fails the load with 2, and that row
// is still drawn.
TEST_F(BmpTest, RowThatCannotBeStoredFailsAfterItIsShown) {
    PlatformConfigureForTest("MEMORY_KB", "100");   // no block for the store: the work file
    SetDiskSpace(30000);                            // the first 65000-byte append falls short
    BmpRecipe recipe;
    recipe.width = 1000;
    recipe.height = 100;
    recipe.colours = DistinctColours(256);
    recipe.rows = Rows(100, std::vector<uint8_t>(1000, 9));
    recipe.rows[64] = std::vector<uint8_t>(1000, 77);   // the 65th row fills the batch
    ASSERT_STREQ(LoadStatusName(Load(recipe)), LoadStatusName(LoadFailed));
    EXPECT_EQ(imageInfo.currentRow, 64);
    EXPECT_EQ(ScreenPixelIndex(5, 64), 77);
    EXPECT_EQ(ScreenPixelIndex(5, 65), 0);
}

// On a two-colour display the table goes to the library's palette as black and white.
TEST_F(BmpTest, TwoColourDisplayRemapsInsteadOfProgrammingTheDac) {
    BmpRecipe recipe;
    recipe.colours = {Rgb{0, 0, 0}, Rgb{252, 252, 252}, Rgb{16, 80, 0}, Rgb{12, 200, 200}};
    recipe.rows = {{0, 1, 2, 3}, {3, 2, 1, 0}};
    ASSERT_STREQ(LoadStatusName(Load(recipe, 17)), LoadStatusName(LoadDone));
    EXPECT_EQ(remapTable[0], 0);
    EXPECT_EQ(remapTable[1], 0x00FFFFFF);
    // Thresholded: white needs red of 4 or more and green of 20 or blue of 12.
    EXPECT_EQ(Stored(), (Rows{{0, 1, 1, 0}, {0, 1, 1, 0}}));
}

}  // namespace
