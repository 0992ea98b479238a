// Bitmap layouts beyond the plain Windows and OS/2 ones, each in a small file written
// here byte by byte: run-length streams (delta, end of line, end of bitmap, rows stored
// top first, a stream cut short), bit-field masks of any width, alpha over black, 2-bit
// pixels, OS/2 2.x headers and the colours-used field; and the probe's header checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "decode/bmp.h"
#include "load/load.h"
#include "image/row_store.h"
#include "platform/graph.h"
#include "platform/testing.h"
#include "tests/decode/true_colour_rows.h"
#include "tests/support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Rows = std::vector<std::vector<uint8_t>>;

void Put16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A bitmap of a Windows-style information header of headerSize bytes (fields past 40
// are the masks, then zeros), the masks (behind a 40-byte header when there are any),
// a colour table of 4-byte entries and the pixel data as given.
struct Layout {
    uint32_t headerSize = 40;
    int32_t width = 4, height = 2;
    uint16_t bits = 8;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;
    std::vector<uint32_t> masks;        // red, green, blue (, alpha)
    std::vector<uint32_t> table;        // 0x00RRGGBB entries
    Bytes data;
};

Bytes MakeFile(const Layout& l) {
    Bytes info;
    Put32(info, l.headerSize);
    Put32(info, static_cast<uint32_t>(l.width));
    Put32(info, static_cast<uint32_t>(l.height));
    Put16(info, 1);
    Put16(info, l.bits);
    Put32(info, l.compression);
    Put32(info, 0);                 // image size
    Put32(info, 2835);              // resolutions, ignored
    Put32(info, 2835);
    Put32(info, l.coloursUsed);
    Put32(info, 0);
    if (l.headerSize > 40) {
        for (uint32_t m : l.masks) Put32(info, m);
    }
    info.resize(l.headerSize, 0);
    if (l.headerSize == 40) {
        for (uint32_t m : l.masks) Put32(info, m);
    }
    for (uint32_t c : l.table) Put32(info, c);
    Bytes out = {'B', 'M'};
    Put32(out, static_cast<uint32_t>(14 + info.size() + l.data.size()));
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(14 + info.size()));
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), l.data.begin(), l.data.end());
    return out;
}

// Colours without black, each component different, so that a missed pixel shows.
std::vector<uint32_t> Table(int count) {
    std::vector<uint32_t> table;
    for (int i = 0; i < count; ++i) table.push_back(static_cast<uint32_t>(0x102030 + 0x0C0804 * i));
    return table;
}

class BmpVariantsTest : public MachineTest {
protected:
    std::string path;
    int16_t Load(const Layout& layout, int16_t mode = 19) {
        path = WriteScratchFile("variant.bmp", MakeFile(layout));
        SetImagePaths(path, ScratchDir() + "/vwrtmp.$$$");
        _setvideomode(mode);
        return LoadImage(mode, 1);
    }
};

// An RLE4 stream of each command: a run of two alternating nibbles, a delta to the
// next row, an absolute run, end of line and end of bitmap. The pixels the stream
// never sets show black: here the entry past the 15-colour table, made black.
TEST_F(BmpVariantsTest, Rle4StreamPlacesRunsDeltasAndLeavesTheRestBlack) {
    Layout l;
    l.width = 8;
    l.height = 4;
    l.bits = 4;
    l.compression = 2;
    l.table = Table(15);
    l.data = {4, 0x12,          // bottom row: 1 2 1 2
              0, 2, 2, 1,       // delta: 2 right, 1 up
              2, 0x34,          // 3 4 at columns 6, 7 of the second row from the bottom
              0, 0,             // end of line
              0, 3, 0x56, 0x70, // absolute: 5 6 7, two bytes (no pad)
              0, 1};            // end of bitmap: the top row stays unset
    ASSERT_STREQ(LoadStatusName(Load(l)), LoadStatusName(LoadDone));
    const uint8_t u = 15;
    Rows want = {{u, u, u, u, u, u, u, u}, {5, 6, 7, u, u, u, u, u}, {u, u, u, u, u, u, 3, 4}, {1, 2, 1, 2, u, u, u, u}};
    EXPECT_EQ(StoredRows(), want);
    EXPECT_EQ(palette[15].red + palette[15].green + palette[15].blue, 0);
    EXPECT_STREQ(loadReason, "");
}

// RLE8: a run past the right edge is cut there; a negative height stores the stream's
// first row at the top, as browsers show it; a stream that ends early keeps the rows it
// gave and says where it ended.
TEST_F(BmpVariantsTest, Rle8RunsPastTheEdgeTopDownRowsAndStreamsCutShort) {
    struct Case {
        const char* what;
        int32_t height;
        Bytes data;
        Rows want;
        const char* reason;
    };
    std::vector<uint32_t> table = Table(3);
    table.insert(table.begin(), 0);   // entry 0 black: the unset pixels take it
    const Case cases[] = {
        {"a run past the edge", 2, {6, 1, 0, 0, 2, 2, 2, 3, 0, 1}, {{2, 2, 3, 3}, {1, 1, 1, 1}}, ""},
        {"rows stored top first", -2, {4, 1, 0, 0, 2, 2, 0, 1}, {{1, 1, 1, 1}, {2, 2, 0, 0}}, ""},
        {"cut short in the second row", 3, {4, 1, 0, 0, 3, 2}, {{0, 0, 0, 0}, {2, 2, 2, 0}, {1, 1, 1, 1}},
         "BMP cut short after row 1 of 3; the rest is left unset (black)"},
        {"cut short in an absolute run", 2, {0, 4, 3, 3}, {{0, 0, 0, 0}, {3, 3, 0, 0}},
         "BMP cut short after row 0 of 2; the rest is left unset (black)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetMachine();
        Layout l;
        l.height = c.height;
        l.compression = 1;
        l.table = table;
        l.data = c.data;
        ASSERT_STREQ(LoadStatusName(Load(l)), LoadStatusName(LoadDone));
        EXPECT_EQ(StoredRows(), c.want);
        EXPECT_STREQ(loadReason, c.reason);
    }
}

// Rows a stream steps over whole (a delta upwards, an end of line on a row of no pixels,
// the rows after the end of bitmap) read as the unset colour without being built or
// stored, in either order of rows and from either store; the pixels a delta steps over
// within a row are unset too. The table has no black, so the unset colour is entry 3;
// 2000 x 60 pixels do not fit a block of 100 KB.
TEST_F(BmpVariantsTest, RowsAStreamStepsOverReadUnsetWithoutBeingStored) {
    const uint8_t u = 3;
    const Bytes stream = {2, 1,         // stream row 0: 1 1 at columns 0 and 1
                          0, 2, 2, 3,   // delta: 2 right, 3 up, over stream rows 1 and 2 whole
                          2, 2,         // stream row 3: 2 2 at columns 4 and 5
                          0, 0,         // end of line
                          0, 0,         // end of line of stream row 4, which holds nothing
                          0, 2, 3, 0,   // delta: 3 right
                          1, 1,         // stream row 5: 1 at column 3
                          0, 0,         // end of line
                          0, 1};        // end of bitmap: stream row 6 holds nothing
    const Rows streamRows = {{1, 1, u, u, u, u}, {u, u, u, u, u, u}, {u, u, u, u, u, u}, {u, u, u, u, 2, 2},
                             {u, u, u, u, u, u}, {u, u, u, 1, u, u}, {u, u, u, u, u, u}};
    const bool streamRowHoldsData[7] = {true, false, false, true, false, true, false};
    for (bool topDown : {false, true}) {
        for (const char* memory : {"16384", "100"}) {
            SCOPED_TRACE(testing::Message() << (topDown ? "top first, " : "bottom first, ") << memory << " KB");
            ResetMachine();
            PlatformConfigureForTest("MEMORY_KB", memory);
            Layout l;
            l.width = 2000;
            l.height = topDown ? -60 : 60;
            l.compression = 1;
            l.table = Table(3);
            l.data = stream;
            ASSERT_STREQ(LoadStatusName(Load(l)), LoadStatusName(LoadDone));
            EXPECT_EQ(rowStore.memoryBlock == nullptr, std::string(memory) == "100");
            Rows want = streamRows;
            want.resize(60, {});
            if (!topDown) std::reverse(want.begin(), want.end());
            for (std::vector<uint8_t>& row : want) row.resize(2000, u);
            EXPECT_EQ(StoredRows(), want);
            for (int r = 0; r < 60; ++r) {
                int row = topDown ? r : 59 - r;
                EXPECT_EQ(RowHoldsData(static_cast<uint16_t>(row)), r < 7 && streamRowHoldsData[r] ? 1 : 0) << "row " << row;
            }
            EXPECT_EQ(palette[u].red + palette[u].green + palette[u].blue, 0);
        }
    }
}

// Run-length rows arrive bottom first, each stored at its place: the picture is the
// same from the memory block and from the work file, and the same as the plain file's.
TEST_F(BmpVariantsTest, Rle8RowsGiveThePlainPictureFromBothStores) {
    const int width = 300, height = 400;
    auto pixel = [](int x, int y) { return static_cast<uint8_t>((x / 7 + y / 5) % 200); };
    Layout plain, rle;
    plain.width = rle.width = width;
    plain.height = rle.height = height;
    plain.table = rle.table = Table(200);
    rle.compression = 1;
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width;) {
            int n = 1;
            while (x + n < width && n < 255 && pixel(x + n, y) == pixel(x, y)) ++n;
            rle.data.push_back(static_cast<uint8_t>(n));
            rle.data.push_back(pixel(x, y));
            x += n;
        }
        rle.data.insert(rle.data.end(), {0, 0});
        for (int x = 0; x < width; ++x) plain.data.push_back(pixel(x, y));
    }
    rle.data.insert(rle.data.end(), {0, 1});
    ASSERT_STREQ(LoadStatusName(Load(plain)), LoadStatusName(LoadDone));
    Rows want = StoredRows();
    for (const char* memory : {"16384", "100"}) {
        SCOPED_TRACE(std::string(memory) + " KB");
        ResetMachine();
        PlatformConfigureForTest("MEMORY_KB", memory);
        ASSERT_STREQ(LoadStatusName(Load(rle)), LoadStatusName(LoadDone));
        EXPECT_EQ(rowStore.memoryBlock == nullptr, std::string(memory) == "100");
        EXPECT_EQ(StoredRows(), want);
    }
}

// Masks of any width give 8-bit components as browsers scale them: a narrow field is
// spread over 0..255 (v x 255 / (2^w - 1), rounded), a wide one keeps its top 8 bits;
// 16 and 32 bits without bit fields take 5-5-5 and 8-8-8.
TEST_F(BmpVariantsTest, BitFieldsOfEveryWidthScaleTo8Bits) {
    struct Case {
        const char* what;
        uint32_t headerSize;
        uint16_t bits;
        uint32_t compression;
        std::vector<uint32_t> masks;
        std::vector<uint32_t> pixels;
        std::vector<uint8_t> want;   // red, green, blue of each pixel
    };
    const Case cases[] = {
        {"10-bit masks", 40, 32, 3, {0x3FF00000, 0x000FFC00, 0x000003FF},
         {0x3FF00000u | 0x155u << 10 | 0x3u, 0x20000000u | 0x0FFC00u | 0x100u}, {255, 85, 0, 128, 255, 64}},
        {"5-6-5 in a 52-byte header", 52, 16, 3, {0xF800, 0x07E0, 0x001F}, {0x0821, 0xFFFF}, {8, 4, 8, 255, 255, 255}},
        {"1-bit and 3-bit masks", 40, 16, 3, {0x8000, 0x7000, 0x0007}, {0x8003, 0x1000}, {255, 0, 109, 0, 36, 0}},
        {"16 bits plain: 5-5-5", 40, 16, 0, {}, {0x7C00, 0x0021}, {255, 0, 0, 0, 8, 8}},
        {"32 bits plain: the top byte ignored", 40, 32, 0, {}, {0xFF102030, 0x00FFFFFF}, {16, 32, 48, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Layout l;
        l.headerSize = c.headerSize;
        l.width = 2;
        l.height = 1;
        l.bits = c.bits;
        l.compression = c.compression;
        l.masks = c.masks;
        for (uint32_t p : c.pixels) c.bits == 16 ? Put16(l.data, p) : Put32(l.data, p);
        while (l.data.size() % 4) l.data.push_back(0);
        std::string file = WriteScratchFile("fields.bmp", MakeFile(l));
        HandedOver rows = HandOverRows(file, FormatBmp);
        ASSERT_STREQ(LoadStatusName(rows.status), LoadStatusName(LoadDone));
        EXPECT_EQ(rows.rgb, c.want);
    }
}

// A V5 header with an alpha mask: each colour is put over black by its alpha, and
// rows stored top first come out top first.
TEST_F(BmpVariantsTest, V5AlphaIsPutOverBlack) {
    Layout l;
    l.headerSize = 124;
    l.width = 3;
    l.height = -2;
    l.bits = 32;
    l.compression = 3;
    l.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    for (uint32_t p : {0xFFC86432u, 0x80C86432u, 0x00FFFFFFu, 0x40FF0000u, 0xFF0000FFu, 0x01FFFFFFu}) Put32(l.data, p);
    std::string file = WriteScratchFile("alpha.bmp", MakeFile(l));
    HandedOver rows = HandOverRows(file, FormatBmp);
    ASSERT_STREQ(LoadStatusName(rows.status), LoadStatusName(LoadDone));
    std::vector<uint8_t> want = {200, 100, 50, 100, 50, 25, 0, 0, 0, 64, 0, 0, 0, 0, 255, 1, 1, 1};
    EXPECT_EQ(rows.rgb, want);
}

// A true-colour decoder put back to its first row gives the same rows again, as the
// second pass of a load reads them.
TEST_F(BmpVariantsTest, RewoundDecoderGivesTheSameRows) {
    Layout l;
    l.width = 5;
    l.height = 7;
    l.bits = 24;
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 15; ++x) l.data.push_back(static_cast<uint8_t>(y * 31 + x * 7));
        l.data.push_back(0);
    }
    std::string file = WriteScratchFile("rewind.bmp", MakeFile(l));
    HandedOver once = HandOverRows(file, FormatBmp);
    HandedOver twice = HandOverRows(file, FormatBmp, 1);
    ASSERT_STREQ(LoadStatusName(twice.status), LoadStatusName(LoadDone));
    EXPECT_EQ(once.rgb, twice.rgb);
    EXPECT_EQ(once.rgb[0], 6 * 31 + 14);   // the top row is the last in the file; red is its third byte
}

// Paletted layouts: 2-bit pixels, an OS/2 2.x header of 16 bytes (4-byte entries behind
// it), and a colours-used field shorter than the gap before the pixel data.
TEST_F(BmpVariantsTest, TwoBitPixelsOs2TwoHeadersAndColoursUsed) {
    Layout twoBits;
    twoBits.bits = 2;
    twoBits.width = 5;
    twoBits.height = 1;
    twoBits.table = Table(4);
    twoBits.data = {0x1B, 0x80, 0, 0};   // 0 1 2 3, 2
    ASSERT_STREQ(LoadStatusName(Load(twoBits)), LoadStatusName(LoadDone));
    EXPECT_EQ(StoredRows(), (Rows{{0, 1, 2, 3, 2}}));
    EXPECT_EQ(imageInfo.bitsPerPixel, 4);

    ResetMachine();
    Layout os2;
    os2.headerSize = 16;
    os2.table = Table(3);
    os2.data = {2, 1, 0, 2, 0, 1, 2, 1};
    ASSERT_STREQ(LoadStatusName(Load(os2)), LoadStatusName(LoadDone));
    EXPECT_EQ(StoredRows(), (Rows{{0, 1, 2, 1}, {2, 1, 0, 2}}));
    EXPECT_EQ(palette[2].red, (0x102030 + 2 * 0x0C0804) >> 18);

    ResetMachine();
    Layout used;
    used.coloursUsed = 2;
    used.table = Table(4);
    used.table[2] = 0xFFFFFF;   // past the colours used: not a colour of the image
    used.data = {1, 0, 1, 0, 0, 1, 0, 1};
    ASSERT_STREQ(LoadStatusName(Load(used)), LoadStatusName(LoadDone));
    EXPECT_EQ(bmpState.entries, 2);
    EXPECT_EQ(palette[2].red, 0);
}

// On a two-colour display the lighter of a two-colour image's colours is white, whichever
// index it has; colour 0 black shows as it is.
TEST_F(BmpVariantsTest, LighterOfTwoColoursIsWhiteOnATwoColourDisplay) {
    for (bool whiteFirst : {true, false}) {
        SCOPED_TRACE(whiteFirst ? "colour 0 white" : "colour 0 black");
        ResetMachine();
        Layout l;
        l.bits = 1;
        l.height = 1;
        l.table = whiteFirst ? std::vector<uint32_t>{0xFFFFFF, 0x000000} : std::vector<uint32_t>{0x000000, 0xFFFFFF};
        l.data = {0xA0, 0, 0, 0};   // 1 0 1 0
        ASSERT_STREQ(LoadStatusName(Load(l, 17)), LoadStatusName(LoadDone));
        Rows want = whiteFirst ? Rows{{0, 1, 0, 1}} : Rows{{1, 0, 1, 0}};
        EXPECT_EQ(StoredRows(), want);
    }
}

// The probe takes a file only when its decoder's header check does, says why it does
// not when asked, and otherwise leaves the load's reason as it was.
TEST_F(BmpVariantsTest, ProbeAppliesTheHeaderChecks) {
    Layout deep;
    deep.bits = 64;
    Layout jpeg;
    jpeg.compression = 4;
    Layout fine;
    fine.table = Table(2);
    fine.data.assign(8, 1);
    Bytes pcx24(128, 0);
    pcx24[0] = 10;
    pcx24[1] = 5;
    pcx24[2] = 1;
    pcx24[3] = 8;
    pcx24[8] = 3;       // x max: 4 wide
    pcx24[65] = 3;      // planes
    pcx24[66] = 4;      // bytes per line
    Bytes pcxNarrow = pcx24;
    pcxNarrow[66] = 2;
    Bytes gifEmpty = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 7, ',', 0, 0, 0, 0, 0, 0, 1, 0, 0};
    Bytes gif = gifEmpty;
    gif[18] = 1;        // image width 1
    struct Case {
        const char* what;
        Bytes bytes;
        int16_t taken;
        const char* reason;
    };
    const Case cases[] = {
        {"a BMP of 64 bits", MakeFile(deep), 0, "a BMP of 64 bits per pixel, which this viewer does not show"},
        {"a BMP holding a JPEG", MakeFile(jpeg), 0, "a BMP holding a JPEG image, which this viewer does not show"},
        {"a plain BMP", MakeFile(fine), 1, ""},
        {"a PCX of 24 bits", pcx24, 1, ""},
        {"a PCX whose lines are too short", pcxNarrow, 0, "a PCX whose lines of 2 bytes are too short"},
        {"a GIF image 0 wide", gifEmpty, 0, "a GIF image of 0 x 1 pixels"},
        {"a GIF with an aspect byte", gif, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = WriteScratchFile("probed", c.bytes);
        strcpy(loadReason, "kept");
        EXPECT_EQ(RecogniseImage(file.c_str(), 0), c.taken);
        EXPECT_STREQ(loadReason, "kept");
        EXPECT_EQ(RecogniseImage(file.c_str(), 1), c.taken);
        if (!c.taken) {
            EXPECT_EQ(std::string(loadReason).rfind(c.reason, 0), 0u) << loadReason;
        }
        EXPECT_EQ(imageInfo.format, FormatNone);
    }
}

// A 24-bit row longer than the read window.
TEST_F(BmpVariantsTest, WideTrueColourRowsPassThroughThePieces) {
    Layout l;
    l.width = 8000;
    l.height = 2;
    l.bits = 24;
    for (int i = 0; i < 2 * 24000; ++i) l.data.push_back(static_cast<uint8_t>(i * 7 / 3));
    std::string file = WriteScratchFile("wide.bmp", MakeFile(l));
    HandedOver rows = HandOverRows(file, FormatBmp);
    ASSERT_STREQ(LoadStatusName(rows.status), LoadStatusName(LoadDone));
    for (int x = 0; x < 8000; x += 997) {
        int i = 24000 + 3 * x;   // the top row is the second in the file
        EXPECT_EQ(rows.rgb[3 * x], static_cast<uint8_t>((i + 2) * 7 / 3)) << x;
    }
}

}  // namespace
