// Files that declare more than they hold: tiny files of huge sizes load in the time and
// the work-file writes of their bytes; a file cut short shows its rows alike in every
// format; memory too short for a load gives one status in every format; PCX headers
// are refused for the fault they have.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "load/load.h"
#include "image/row_store.h"
#include "platform/frontend.h"
#include "platform/graph.h"
#include "platform/testing.h"
#include "shell/viewer.h"
#include "tests/image/colour_images.h"
#include "tests/support.h"
#include "tools/bmp_headers.h"
#include "tools/flat_gif.h"
#include "tools/gif_encoder.h"
#include "tools/process_cost.h"
#include "view/view_state.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A bitmap of the given headers whose pixel data is `data`.
Bytes BmpOf(uint32_t infoSize, int32_t width, int32_t height, uint16_t bits, uint32_t compression,
            const std::vector<uint32_t>& masks, uint32_t tableEntries, const Bytes& data) {
    Bytes out = bmpheaders::Headers(infoSize, width, height, bits, compression, masks, tableEntries, data.size());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes Counting(size_t count) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(1 + i % 200);
    return bytes;
}

// A GIF of an 8-bit image of the given size (interlaced or not) whose data ends after a
// clear code and 100 codes of colour 5, with no end code.
Bytes TinyGif(uint16_t width, uint16_t height, bool interlaced = false) {
    std::vector<uint16_t> codes{256};
    codes.insert(codes.end(), 100, 5);
    return flatgif::OfCodes(width, height, interlaced, codes, false);
}

// A GIF of 16 colours whose pixels `pixel` gives.
template <typename PixelAt>
Bytes Gif16(int width, int height, const PixelAt& pixel) {
    gifenc::Image image;
    image.width = width;
    image.height = height;
    image.bits = 4;
    image.palette = gifenc::RampPalette(4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.pixels.push_back(static_cast<uint8_t>(pixel(x, y)));
    return gifenc::Encode(image);
}

// An 8-bit PCX header of the given window and line length, then data.
Bytes PcxOf(uint16_t xMin, uint16_t yMin, uint16_t xMax, uint16_t yMax, uint8_t planes, uint8_t bits,
            uint16_t bytesPerLine, const Bytes& data) {
    Bytes out(128, 0);
    out[0] = 10;
    out[1] = 5;
    out[2] = 1;
    out[3] = bits;
    uint16_t words[4] = {xMin, yMin, xMax, yMax};
    for (int i = 0; i < 4; ++i) {
        out[4 + 2 * i] = static_cast<uint8_t>(words[i]);
        out[5 + 2 * i] = static_cast<uint8_t>(words[i] >> 8);
    }
    out[65] = planes;
    out[66] = static_cast<uint8_t>(bytesPerLine);
    out[67] = static_cast<uint8_t>(bytesPerLine >> 8);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// What one load cost: its status, CPU seconds and bytes written.
struct LoadCost {
    int16_t status;
    double cpu;
    uint64_t written;
};

// One load of the file in mode 19 on a fresh machine of memoryKb KB of DOS memory
// (nullptr: the ample default), with an ESC waiting or not.
LoadCost LoadFile(const Bytes& file, const char* memoryKb, bool escWaiting = false) {
    ResetMachine();
    if (memoryKb != nullptr) PlatformConfigureForTest("MEMORY_KB", memoryKb);
    SetImagePaths(WriteScratchFile("huge.img", file), ScratchDir() + "/vwrtmp.$$$");
    _setvideomode(19);
    if (escWaiting) KeyboardPush(0x011B);
    uint64_t written = ProcessBytesWritten();
    double cpu = ProcessCpuSeconds();
    int16_t status = LoadImage(19, 1);
    return LoadCost{status, ProcessCpuSeconds() - cpu, ProcessBytesWritten() - written};
}

// Tiny files declaring huge sizes: each loads in mode 19 as far as its bytes go, the rest
// rows without data that read as colour 0, in a fraction of the time and the writes the
// declared size would take (before, the 8-bit one wrote 1 GB and the V5 one took 16 s).
TEST(DeclaredSize, TinyFilesOfHugeSizesCostTheirBytesNotTheirSize) {
    struct Case {
        const char* what;
        Bytes file;
        const char* memoryKb;   // nullptr: the ample default
        const char* reason;
        int firstRowWithData, rowsWithData;
    };
    const Case cases[] = {
        {"8-bit BMP of 1,088 bytes declaring 32767 x 32767, rows bottom first",
         BmpOf(40, 32767, 32767, 8, 0, {}, 256, Counting(10)), "1024",
         "BMP cut short after row 1 of 32767 (counted from the bottom, as it stores them); the rest shows as colour 0",
         32766, 1},
        {"the same stored top first", BmpOf(40, 32767, -32767, 8, 0, {}, 256, Counting(40000)), "1024",
         "BMP cut short after row 2 of 32767; the rest shows as colour 0", 0, 2},
        {"V5 BMP of 4 KB, 32512 x 30208, 32 bits in 10-bit masks with alpha",
         BmpOf(124, 32512, 30208, 32, 3, {0x3FF00000u, 0x000FFC00u, 0x000003FFu, 0xC0000000u}, 0, Counting(3958)),
         nullptr,
         "BMP cut short after row 1 of 30208 (counted from the bottom, as it stores them); the rest shows as colour 0",
         30207, 1},
        {"RLE8 BMP of 32767 x 32767 whose stream ends the bitmap after one row",
         BmpOf(40, 32767, 32767, 8, 1, {}, 256, Bytes{3, 9, 0, 0, 0, 1}), "1024", "", 32766, 1},
        {"GIF of 32767 x 32767 whose data ends inside its first row", TinyGif(32767, 32767), nullptr,
         "GIF cut short after row 0 of 32767; the rest shows as colour 0", 0, 1},
        {"the same interlaced", TinyGif(32767, 32767, true), nullptr,
         "GIF cut short in interlace pass 1 of 4 (at row 0 of 32767); the rest shows as colour 0", 0, 1},
        {"PCX of 32767 x 32767 with the data of one row",
         PcxOf(0, 0, 32766, 32766, 1, 8, 32767, Bytes(32767 + 100, 5)), "1024",
         "PCX cut short after row 1 of 32767; the rest shows as colour 0", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadCost cost = LoadFile(c.file, c.memoryKb);
        ASSERT_STREQ(LoadStatusName(cost.status), "LoadDone");
        EXPECT_STREQ(loadReason, c.reason);
        // Generous bounds for sanitizer builds and a busy machine; the benchmark
        // gives the figures.
        EXPECT_LT(cost.cpu, 2.0);
        EXPECT_LT(cost.written, 16u << 20);
        uint16_t width = static_cast<uint16_t>(imageInfo.width);
        for (int row = 0; row < imageInfo.height; row += 997) {
            const uint8_t* pixels = FetchStoredRow(static_cast<uint16_t>(row));
            bool holds = row >= c.firstRowWithData && row < c.firstRowWithData + c.rowsWithData;
            if (!holds) {
                ASSERT_EQ(Bytes(pixels, pixels + width), Bytes(width, 0)) << "row " << row;
            }
        }
        EXPECT_EQ(RowHoldsData(static_cast<uint16_t>(c.firstRowWithData)), 1);
        EXPECT_EQ(RowHoldsData(static_cast<uint16_t>(c.firstRowWithData + c.rowsWithData)), 0);
        if (c.firstRowWithData > 0) {
            EXPECT_EQ(RowHoldsData(static_cast<uint16_t>(c.firstRowWithData - 1)), 0);
        }
    }
    // The rows there are hold what the file gives: the bottom row of the first bitmap
    // starts with its 10 bytes, then colour 0.
    ASSERT_STREQ(LoadStatusName(LoadFile(cases[0].file, "1024").status), "LoadDone");
    ASSERT_EQ(rowStore.memoryBlock, nullptr) << "the rows go to the work file";
    const uint8_t* bottom = FetchStoredRow(32766);
    Bytes want = Counting(10);
    want.resize(32767, 0);
    EXPECT_EQ(Bytes(bottom, bottom + 32767), want);
    const uint8_t* top = FetchStoredRow(0);
    EXPECT_EQ(Bytes(top, top + 32767), Bytes(32767, 0));
}

// Tiny files of huge sizes whose streams step over rows: run-length bitmaps whose deltas
// skip 255 rows at a time or whose ends of line close rows of no pixels, and an
// interlaced GIF whose data ends after its first pass. The rows skipped or never reached
// cost nothing; the rows the file gives are there, and the first view shows them. Before,
// the bitmaps wrote a gigabyte of work file in 4 s and the GIF cleared 900 MB of the
// memory block row by row. An ESC waiting stops each load after its first batch.
TEST(DeclaredSize, StreamsThatStepOverRowsCostTheirBytesNotTheirSize) {
    auto deltas = [](Bytes first, Bytes last) {
        Bytes data = first;
        for (int i = 0; i < 128; ++i) data.insert(data.end(), {0, 2, 0, 255});   // 255 rows up
        data.insert(data.end(), last.begin(), last.end());
        data.insert(data.end(), {0, 1});
        return data;
    };
    Bytes endsOfLine = {10, 3};
    for (int i = 0; i < 32766; ++i) endsOfLine.insert(endsOfLine.end(), {0, 0});
    endsOfLine.insert(endsOfLine.end(), {10, 4, 0, 1});
    // The first pass's 4096 rows and 9 of the second; the data ends in row 76.
    const uint64_t interlacedPixels = (4096 + 9) * 32767ull + 4000;
    struct Case {
        const char* what;
        Bytes file;
        const char* memoryKb;                  // nullptr: the ample default
        std::vector<int> rows;                 // rows holding data, each from pixel 0 on ...
        std::vector<uint8_t> colours;          // ... `length` pixels of this colour, then 0
        int length;
        bool (*holds)(int row);                // or, where rows is empty, which rows hold data
    };
    const Case cases[] = {
        {"RLE8 bitmap of 32767 x 32767 stepping up by deltas", BmpOf(40, 32767, 32767, 8, 1, {}, 256,
                                                                   deltas({10, 3, 0, 0}, {10, 4})),
         "1024", {32766, 125}, {3, 4}, 10, nullptr},
        {"the same stored top first", BmpOf(40, 32767, -32767, 8, 1, {}, 256, deltas({10, 3, 0, 0}, {10, 4})), "1024",
         {0, 32641}, {3, 4}, 10, nullptr},
        {"RLE4 bitmap stepping up by deltas", BmpOf(40, 32767, 32767, 4, 2, {}, 16, deltas({10, 0x33, 0, 0}, {10, 0x44})),
         "1024", {32766, 125}, {3, 4}, 10, nullptr},
        {"RLE8 bitmap of 32766 ends of line", BmpOf(40, 32767, 32767, 8, 1, {}, 256, endsOfLine), "1024",
         {32766, 0}, {3, 4}, 10, nullptr},
        {"interlaced GIF whose data ends after its first pass", flatgif::Flat(32767, 32767, true, interlacedPixels),
         nullptr, {}, {5}, 32767, [](int row) { return row % 8 == 0 || (row % 8 == 4 && row < 72); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_LT(c.file.size(), 70000u);
        LoadCost cost = LoadFile(c.file, c.memoryKb);
        ASSERT_STREQ(LoadStatusName(cost.status), "LoadDone");
        EXPECT_LT(cost.cpu, 2.0);
        EXPECT_LT(cost.written, 16u << 20);
        ASSERT_EQ(rowStore.memoryBlock == nullptr, c.memoryKb != nullptr);
        const Bytes zeros(32767, 0);
        auto holds = [&c](int row) {
            return c.holds != nullptr ? c.holds(row) : std::find(c.rows.begin(), c.rows.end(), row) != c.rows.end();
        };
        // The colour of the row's first pixels.
        auto colourOf = [&c, &holds](int row) -> int {
            if (!holds(row)) return 0;
            if (c.holds != nullptr) return c.colours[0];
            return c.colours[static_cast<size_t>(std::find(c.rows.begin(), c.rows.end(), row) - c.rows.begin())];
        };
        std::vector<int> probes = c.rows;
        for (int row = 1; row < 32767; row += 499) probes.push_back(row);
        for (int row : {0, 4, 8, 68, 84, 124, 126, 32640, 32642, 32760, 32765}) probes.push_back(row);
        for (int row : probes) {
            const uint8_t* pixels = FetchStoredRow(static_cast<uint16_t>(row));
            Bytes want = zeros;
            std::fill(want.begin(), want.begin() + c.length, static_cast<uint8_t>(colourOf(row)));
            ASSERT_EQ(Bytes(pixels, pixels + 32767), want) << "row " << row;
            EXPECT_EQ(RowHoldsData(static_cast<uint16_t>(row)), holds(row) ? 1 : 0) << "row " << row;
        }
        // The first view, from the top left: the top row's pixels, and below them the
        // rows the stream stepped over.
        LayoutAndRedraw(0);
        for (int y : {0, 1, 4, 8, 120, 125, 126, 199}) {
            EXPECT_EQ(ScreenPixelIndex(0, y), colourOf(y)) << "screen row " << y;
            if (c.length < 320) {
                EXPECT_EQ(ScreenPixelIndex(c.length, y), 0) << "screen row " << y;
            }
        }
        // ESC waiting when the load starts: it stops after its first batch, and the
        // stream's skipped rows do not hold it up.
        cost = LoadFile(c.file, c.memoryKb, true);
        EXPECT_STREQ(LoadStatusName(cost.status), "LoadAborted");
        EXPECT_LT(cost.cpu, 2.0);
    }
}

// An animation of two 1 x 1 frames on a screen of 32767 x 32767: the screen is black
// without a row of it being written, and each frame costs the rows it draws on, in
// memory and in the work file. Before, clearing the screen wrote a gigabyte.
TEST(DeclaredSize, AHugeScreenOfTinyFramesCostsItsFrames) {
    gifenc::Animation animation;
    animation.width = animation.height = 32767;
    animation.bits = 1;
    animation.palette = {0, 0, 0, 255, 0, 0};
    animation.loops = 0;
    animation.frames = {gifenc::Frame{0, 0, 1, 1, {1}}, gifenc::Frame{100, 100, 1, 1, {1}}};
    Bytes file = gifenc::EncodeAnimation(animation);
    for (const char* memoryKb : {static_cast<const char*>(nullptr), "1024"}) {
        SCOPED_TRACE(memoryKb != nullptr ? memoryKb : "ample");
        LoadCost cost = LoadFile(file, memoryKb);
        ASSERT_STREQ(LoadStatusName(cost.status), "LoadDone") << loadReason;
        EXPECT_LT(cost.cpu, 2.0);
        EXPECT_LT(cost.written, 16u << 20);
        EXPECT_EQ(memoryKb == nullptr, rowStore.memoryBlock != nullptr);
        const uint8_t* top = FetchStoredRow(0);
        EXPECT_NE(top[0], top[1]) << "the first frame's pixel on the black screen";
        uint8_t black = top[1];
        EXPECT_EQ(Bytes(top + 1, top + 32767), Bytes(32766, black));
        for (uint16_t row : {1, 100, 20000, 32766}) {
            const uint8_t* pixels = FetchStoredRow(row);
            EXPECT_EQ(Bytes(pixels, pixels + 32767), Bytes(32767, black)) << "row " << row;
        }
    }
}

// A file cut short in its data, in each format, through the program: the rows it holds
// are shown, the rest as colour 0, with one reason line and the status of a normal run.
TEST(DeclaredSize, CutShortFilesShowTheirRowsAlikeInEveryFormat) {
    const int width = 64, height = 40;
    auto pixel = [](int x, int y) { return static_cast<uint8_t>(1 + (x + 3 * y) % 15); };
    Bytes gif = Gif16(width, height, pixel);
    std::vector<PaletteEntry> colours(16, PaletteEntry{10, 20, 30});
    Bytes bmp = colourtest::Bmp(8, width, height, colours, pixel);
    Bytes pcx = colourtest::Pcx16(width, height, colours, pixel);
    struct Case { const char* name; Bytes file; size_t keep; const char* reason; };
    const Case cases[] = {
        {"cut.gif", gif, gif.size() / 2, "GIF cut short after row"},
        {"cut.bmp", bmp, bmp.size() - 10 * width - 7, "BMP cut short after row 30 of 40 (counted from the bottom"},
        {"cut.pcx", pcx, pcx.size() / 2, "PCX cut short after row 19 of 40; the rest shows as colour 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = WriteScratchFile(c.name, Bytes(c.file.begin(), c.file.begin() + static_cast<long>(c.keep)));
        ProcessResult run = RunProgram("viewer", {path}, {"DOSPC_KEYS=Esc"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "") << "no error wait";
        std::string line = "viewer: " + path + ": ";
        EXPECT_EQ(run.err.rfind(line + c.reason, 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

// Memory too short for a load, in each format, through the program: status 101 in
// every format, and the same reason line for the same lack.
TEST(DeclaredSize, LackOfMemoryGivesOneStatusInEveryFormat) {
    const int width = 30000, height = 4;
    auto pixel = [](int x, int) { return static_cast<uint8_t>(x / 100 % 16); };
    std::vector<PaletteEntry> colours(16, PaletteEntry{10, 20, 30});
    std::vector<std::string> files = {WriteScratchFile("wide.gif", Gif16(width, height, pixel)),
                                      WriteScratchFile("wide.bmp", colourtest::Bmp(8, width, height, colours, pixel)),
                                      WriteScratchFile("wide.pcx", colourtest::Pcx16(width, height, colours, pixel))};
    struct Case { const char* memoryKb; const char* reason; };
    const Case cases[] = {
        {"60", "not enough memory for the load's buffers (84 KB needed, "},
        {"250", "not enough memory for the image's rows (118 KB) or for its batch buffer (64 KB)"},
    };
    for (const Case& c : cases) {
        for (const std::string& path : files) {
            SCOPED_TRACE(std::string(c.memoryKb) + " KB, " + path);
            ProcessResult run = RunProgram("viewer", {path}, {"DOSPC_KEYS=Esc", std::string("DOSPC_MEMORY_KB=") + c.memoryKb});
            EXPECT_EQ(run.status, 101);
            EXPECT_EQ(run.err.rfind("viewer: " + path + ": " + c.reason, 0), 0u) << run.err;
        }
    }
}

// PCX headers whose fields are out of reach are refused with the fault they have.
TEST(DeclaredSize, PcxHeadersAreRefusedForTheFaultTheyHave) {
    struct Case { const char* what; Bytes file; int16_t status; const char* reason; };
    const Case cases[] = {
        {"lines of 65535 bytes", PcxOf(0, 0, 9, 9, 1, 8, 65535, Bytes(100, 1)), LoadBadFile,
         "a PCX whose lines of 65535 bytes are too long for this viewer (its width of 10 pixels needs 10)"},
        {"a window of 65536 x 65536", PcxOf(0, 0, 65535, 65535, 1, 8, 2, Bytes(100, 1)), LoadBadFile,
         "a PCX of 65536 x 65536 pixels (this viewer shows 1 to 32767 pixels across and down)"},
        {"a left edge right of the right edge", PcxOf(65535, 0, 0, 1, 1, 8, 2, Bytes(100, 1)), LoadBadFile,
         "a PCX whose window is turned inside out (left edge 65535, right 0, top 0, bottom 1)"},
        {"255 planes", PcxOf(0, 0, 9, 9, 255, 8, 10, Bytes(100, 1)), LoadBadFile,
         "a PCX of 255 planes of 8 bits per pixel, which this viewer cannot show"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetMachine();
        SetImagePaths(WriteScratchFile("bad.pcx", c.file), ScratchDir() + "/vwrtmp.$$$");
        EXPECT_STREQ(LoadStatusName(LoadImage(0, 0)), LoadStatusName(c.status));
        EXPECT_STREQ(loadReason, c.reason);
    }
}

}  // namespace
