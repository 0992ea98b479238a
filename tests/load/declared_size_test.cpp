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
#include "platform/graph.h"
#include "platform/testing.h"
#include "shell/viewer.h"
#include "tests/image/colour_images.h"
#include "tests/support.h"
#include "tools/bmp_headers.h"
#include "tools/gif_encoder.h"
#include "tools/process_cost.h"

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
    Bytes out{'G', 'I', 'F', '8', '9', 'a'};
    bmpheaders::Put16(out, width);
    bmpheaders::Put16(out, height);
    out.insert(out.end(), {0xF7, 0, 0});
    for (int i = 0; i < 768; ++i) out.push_back(static_cast<uint8_t>(i));
    out.push_back(',');
    for (uint16_t word : {uint16_t(0), uint16_t(0), width, height}) bmpheaders::Put16(out, word);
    out.insert(out.end(), {static_cast<uint8_t>(interlaced ? 0x40 : 0), 8});
    Bytes codes;
    uint32_t bits = 0, count = 0;
    auto put = [&](uint32_t code) {
        bits |= code << count;
        for (count += 9; count >= 8; count -= 8, bits >>= 8) codes.push_back(static_cast<uint8_t>(bits));
    };
    put(256);
    for (int i = 0; i < 100; ++i) put(5);
    out.push_back(static_cast<uint8_t>(codes.size()));
    out.insert(out.end(), codes.begin(), codes.end());
    return out;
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
        ResetMachine();
        if (c.memoryKb != nullptr) PlatformConfigureForTest("MEMORY_KB", c.memoryKb);
        SetImagePaths(WriteScratchFile("huge.img", c.file), ScratchDir() + "/vwrtmp.$$$");
        _setvideomode(19);
        uint64_t written = ProcessBytesWritten();
        double cpu = ProcessCpuSeconds();
        ASSERT_STREQ(LoadStatusName(LoadImage(19, 1)), "LoadDone");
        cpu = ProcessCpuSeconds() - cpu;
        written = ProcessBytesWritten() - written;
        EXPECT_STREQ(loadReason, c.reason);
        // Generous bounds for sanitizer builds and a busy machine; the benchmark
        // gives the figures.
        EXPECT_LT(cpu, 2.0);
        EXPECT_LT(written, 16u << 20);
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
    ResetMachine();
    PlatformConfigureForTest("MEMORY_KB", "1024");
    SetImagePaths(WriteScratchFile("huge.bmp", cases[0].file), ScratchDir() + "/vwrtmp.$$$");
    _setvideomode(19);
    ASSERT_STREQ(LoadStatusName(LoadImage(19, 1)), "LoadDone");
    ASSERT_EQ(rowStore.memoryBlock, nullptr) << "the rows go to the work file";
    const uint8_t* bottom = FetchStoredRow(32766);
    Bytes want = Counting(10);
    want.resize(32767, 0);
    EXPECT_EQ(Bytes(bottom, bottom + 32767), want);
    const uint8_t* top = FetchStoredRow(0);
    EXPECT_EQ(Bytes(top, top + 32767), Bytes(32767, 0));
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
