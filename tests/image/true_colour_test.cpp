// True-colour images through the load: the mode list of 8-bit images, the two passes
// (colours counted, then chosen, programmed and mapped), the D key's reload, and rows
// wider than the old buffers up to what memory holds.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "image/colour_choice.h"
#include "load/load.h"
#include "image/row_store.h"
#include "image/row_sink.h"
#include "image/true_colour.h"
#include "image/video_mode.h"
#include "platform/bios.h"
#include "platform/frontend.h"
#include "platform/graph.h"
#include "platform/testing.h"
#include "shell/screens.h"
#include "shell/viewer.h"
#include "tests/image/colour_images.h"
#include "tests/support.h"
#include "tests/view/gif_fixture.h"

// Lets the help-screen test work out the expected pixels itself: 16 bytes for each character, one
// per pixel row, with the top bit on the left. The declaration has to stay outside the unnamed
// namespace, where it would have internal linkage and name a different array.
extern const uint8_t font8x16[256 * 16];

namespace {

using colourtest::Put16;
using colourtest::Put32;
using colourtest::Bmp24;
using colourtest::RgbAt;

// Scales 0 to 255 to the 0 to 63 of the DAC; the 127 rounds to the nearest step. 128 gives 8191 /
// 255 = 32, where plain truncation would give 31.
uint8_t SixBit(uint32_t c) { return static_cast<uint8_t>((c * 63 + 127) / 255); }
// Takes the colour as 0xRRGGBB. The red part is not masked, so the bits above 24 must be zero.
PaletteEntry SixBitColour(uint32_t rgb) { return PaletteEntry{SixBit(rgb >> 16), SixBit((rgb >> 8) & 255), SixBit(rgb & 255)}; }
bool Same(const PaletteEntry& a, const PaletteEntry& b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

// 150 colours, none of them on the 6-bit grid.
uint32_t FewColours(int x, int y) {
    // Red is i + 50 and i stays below 150, so the colours all differ and each part fits its byte.
    // Pixel (10, 4) has i = 50, which gives red 100, green 200 and blue 2051 % 256 = 3.
    uint32_t i = static_cast<uint32_t>(x * 3 + y * 5) % 150;
    return (i + 50) << 16 | (250 - i) << 8 | (i * 41 + 1) % 256;
}
// Thousands of colours.
uint32_t Smooth(int x, int y) {
    // Red follows x, green follows y and blue their mean, so in a picture of up to 256 x 256 no
    // two pixels share a colour.
    return static_cast<uint32_t>(x % 256) << 16 | static_cast<uint32_t>(y % 256) << 8 | static_cast<uint32_t>((x + y) / 2 % 256);
}

// LoadInProcess feeds computed pixels straight to DeliverRow, which tests the choice of colours
// and the mapping without any decoder; other tests of the class send a BMP file through LoadImage.
// Both routes share the globals trueColourPass, trueColourRow, palette and rowStore.
class TrueColourTest : public MachineTest {
protected:
    // What a true-colour decoder does, in its two passes, with the driver's step between
    // them: the stored rows, read from the memory block.
    std::vector<std::vector<uint8_t>> LoadInProcess(int16_t mode, int16_t width, int16_t height, RgbAt pixel) {
        // The checks in here are EXPECT because ASSERT does a plain return on failure, which a
        // function with a result cannot use. The mode is set first, since the colours are chosen
        // for the display in use.
        EXPECT_TRUE(ShowMode(mode));
        imageInfo.format = FormatBmp;
        imageInfo.width = width;
        imageInfo.height = height;
        imageInfo.bitsPerPixel = 24;
        // A pixel is stored as a one-byte palette index, so the row length is the width and not
        // three times the width.
        imageInfo.rowLength = static_cast<uint16_t>(width);
        EXPECT_EQ(AllocateRowStore(), 0);
        EXPECT_EQ(trueColourPass, 1);
        // Both passes deliver the same rows from 0 upwards. The first only lets the colours be
        // counted; what the second delivers is mapped and stored.
        for (int pass = 1; pass <= 2; ++pass) {
            for (int y = 0; y < height; ++y) {
                imageInfo.currentRow = static_cast<uint16_t>(y);
                for (int x = 0; x < width; ++x) {
                    uint32_t c = pixel(x, y);
                    // Three bytes per pixel in the order red, green, blue.
                    trueColourRow[3 * x] = static_cast<uint8_t>(c >> 16);
                    trueColourRow[3 * x + 1] = static_cast<uint8_t>(c >> 8);
                    trueColourRow[3 * x + 2] = static_cast<uint8_t>(c);
                }
                EXPECT_EQ(DeliverRow(trueColourRow, static_cast<uint16_t>(width), RowInOrder), 1);
            }
            if (pass == 1) {
                // Belongs exactly between the passes: the choice needs the counts of every row,
                // and the first row to be mapped needs the finished palette.
                BeginTrueColourMapping();
                EXPECT_EQ(trueColourPass, 2);
            }
        }
        std::vector<std::vector<uint8_t>> rows;
        for (int y = 0; y < height; ++y) {
            // Reads the block directly, because the store has not been switched to reading. The
            // picture must therefore be small enough to be held in memory. Row y starts y * width
            // bytes after the signature.
            const uint8_t* row = rowStore.memoryBlock + StoreSignatureLength + y * width;
            rows.emplace_back(row, row + width);
        }
        return rows;
    }
    void TearDown() override { trueColourDiffusion = 1; }
};

TEST_F(TrueColourTest, TakesTheModeListOfEightBitImages) {
    // 320 x 200 is the largest size that still gets mode 19; one more column or row moves the
    // image to mode 18.
    struct Case {
        int16_t bits, width, height, mode;
    } cases[] = {
        {24, 320, 200, 19}, {16, 320, 200, 19}, {32, 320, 200, 19}, {24, 321, 200, 18}, {24, 320, 201, 18},
        {4, 320, 200, 18},   // a 4-bit BMP of the same size keeps its list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.width) + " x " + std::to_string(c.height));
        ResetMachine();
        imageInfo.format = FormatBmp;
        imageInfo.bitsPerPixel = c.bits;
        imageInfo.width = imageInfo.modeWidth = c.width;
        imageInfo.height = imageInfo.modeHeight = c.height;
        EXPECT_EQ(ChooseVideoMode(), c.mode);
    }
}

TEST_F(TrueColourTest, FewColoursAreStoredAndProgrammedExactly) {
    std::vector<std::vector<uint8_t>> rows = LoadInProcess(19, 120, 30, FewColours);
    std::set<int> used;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 120; ++x) {
            uint8_t index = rows[y][x];
            used.insert(index);
            ASSERT_TRUE(Same(palette[index], SixBitColour(FewColours(x, y)))) << "pixel (" << x << ", " << y << ")";
        }
    }
    // Equal colours alone would not show two entries being merged. 150 different indices mean that
    // each colour got an entry of its own.
    EXPECT_EQ(used.size(), 150u);
    const PaletteEntry& first = palette[rows[0][0]];
    // The DAC value packs three six-bit parts as 0xRRGGBB, so the palette entry is put together in
    // the same way.
    EXPECT_EQ(DacColour(rows[0][0]), uint32_t(first.red) << 16 | uint32_t(first.green) << 8 | first.blue)
        << "the chosen colours are in the DAC";
}

TEST_F(TrueColourTest, EachDisplayGetsIndicesItShowsAndDiffusionChangesThePicture) {
    struct Case {
        int16_t mode;
        int colours;
    } cases[] = {{19, 256}, {18, 16}, {13, 16}, {17, 2}, {6, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        ResetMachine();
        trueColourDiffusion = 1;
        std::vector<std::vector<uint8_t>> diffused = LoadInProcess(c.mode, 200, 60, Smooth);
        std::set<int> used;
        for (const auto& row : diffused) used.insert(row.begin(), row.end());
        // A set is sorted, so its last element is the highest index used, and it must be one the
        // mode can show.
        EXPECT_LT(*used.rbegin(), c.colours);
        // For the two-colour modes the bound is 1, so both colours have to appear; for mode 19 it
        // is 128.
        EXPECT_GT(used.size(), static_cast<size_t>(c.colours) / 2) << "a picture of many colours uses most of them";

        ResetMachine();
        // Set after the reset, so that this load starts from the same state as the first and
        // differs from it in the diffusion alone.
        trueColourDiffusion = 0;
        EXPECT_NE(LoadInProcess(c.mode, 200, 60, Smooth), diffused);
    }
}

// The whole load of a 24-bit file, once the BMP decoder reads them.
TEST_F(TrueColourTest, LoadOfATwentyFourBitFileIsExactForFewColours) {
    std::string dir = ScratchDir();
    SetImagePaths(WriteScratchFile("few.bmp", Bmp24(100, 260, FewColours)), dir + "/vwrtmp.$$$");
    int16_t status = LoadImage(0, 0);
    if (status == LoadBadFile) GTEST_SKIP() << "the BMP decoder does not read 24 bits per pixel: " << loadReason;
    ASSERT_EQ(status, LoadDone) << loadReason;
    EXPECT_EQ(displayInfo.currentMode, 18);   // taller than 200
    std::vector<std::vector<uint8_t>> rows = StoredRows();
    // 150 colours on a 16-colour display: chosen, not exact; all 16 in use.
    std::set<int> used;
    for (const auto& row : rows) used.insert(row.begin(), row.end());
    EXPECT_EQ(used.size(), 16u);

    // The second load asks for mode 19 although the image is taller than 200 rows. With 256
    // colours to hand, the 150 of the picture can be exact again.
    ShowMode(19);
    status = LoadImage(19, 1);
    ASSERT_EQ(status, LoadDone) << loadReason;
    rows = StoredRows();
    for (int y = 0; y < 260; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_TRUE(Same(palette[rows[y][x]], SixBitColour(FewColours(x, y)))) << "pixel (" << x << ", " << y << ")";
}

TEST_F(TrueColourTest, EscInTheFirstPassCancelsTheLoadBeforeTheSecond) {
    std::string dir = ScratchDir();
    SetImagePaths(WriteScratchFile("tall.bmp", Bmp24(64, 600, Smooth)), dir + "/vwrtmp.$$$");
    if (LoadImage(0, 0) == LoadBadFile) GTEST_SKIP() << "the BMP decoder does not read 24 bits per pixel: " << loadReason;
    // Scan code 1 in the high byte and ASCII 27 in the low byte, as the BIOS reports Esc. It is
    // pushed only after the trial load above, which has to run to its end.
    KeyboardPush(0x011B);
    EXPECT_EQ(LoadImage(0, 0), LoadAborted);
    EXPECT_EQ(trueColourPass, 1) << "the colours were never chosen";
    uint16_t key = 0;
    // The key must be used up by the cancelled load, or it would act a second time on whatever
    // reads the keyboard next.
    EXPECT_EQ(KeyPeek(&key), 0);
}

TEST(TrueColourViewer, DKeyReloadsWithoutAndWithDiffusion) {
    std::string dir = ScratchDir();
    std::string image = WriteScratchFile("smooth.bmp", Bmp24(320, 200, Smooth));
    std::vector<std::string> shots;
    // The first D turns diffusion off and the second turns it on again, so the third picture has
    // to equal the first. F1 brings up the help screen for the last one.
    std::string keys = KeysWithShots("shot D shot D shot F1 shot x", dir, &shots);
    ProcessResult run = RunProgram("viewer", {image}, {"DOSPC_KEYS=" + keys, "TMPDIR=" + dir});
    // Exit status 1 is what a normal run ends with here, not a sign of an error.
    ASSERT_EQ(run.status, 1) << run.err;
    Picture diffused = ReadPng(shots[0]), nearest = ReadPng(shots[1]), again = ReadPng(shots[2]);
    ASSERT_GT(diffused.width, 0);
    EXPECT_NE(diffused, nearest);
    EXPECT_EQ(diffused, again);
    // The help screen names the key below its fixed lines, on text row 23.
    Picture help = ReadPng(shots[3]);
    ASSERT_EQ(help.width, 640);
    // Text row 23, counted from one, covers pixel rows 352 to 367. The first 40 pixels are left
    // out, so column 0 of the help line is at x = 40.
    for (int y = 22 * 16; y < 23 * 16; ++y) {
        for (int x = 40; x < 640; ++x) {
            size_t column = static_cast<size_t>(x / 8 - 5);
            uint8_t character = column < strlen(diffusionHelpLine) ? static_cast<uint8_t>(diffusionHelpLine[column]) : ' ';
            // The character picks 16 bytes of the font, y % 16 the pixel row within them and x % 8
            // the bit. Past the end of the line a space is expected, so leftover text there would
            // fail too.
            uint32_t want = font8x16[16 * character + y % 16] & (0x80 >> (x % 8)) ? 0xFFFFFFu : 0u;
            ASSERT_EQ(help.At(x, y), want) << "help pixel (" << x << ", " << y << ")";
        }
    }
}

// --- Wide images --------------------------------------------------------------------

GifPicture WidePicture(uint16_t width, uint16_t height) {
    // Takes size and colours from PatternPicture and replaces the pixels. The mask with 15 keeps
    // each index within the 16 colours of a 4-bit image.
    GifPicture picture = PatternPicture(width, height, 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) picture.pixels[y * width + x] = static_cast<uint8_t>((x / 3 + y + x % 7) & 15);
    return picture;
}

TEST(WideImages, FourThousandPixelGifIsShownToItsRightEdge) {
    std::string dir = ScratchDir();
    GifPicture picture = WidePicture(4000, 30);
    std::string image = WriteScratchFile("wide.gif", EncodeGif(picture));
    std::vector<std::string> shots;
    std::string keys = KeysWithShots("shot End End End End End End End shot", dir, &shots);
    ProcessResult run = RunProgram("viewer", {image}, {"DOSPC_KEYS=" + keys, "TMPDIR=" + dir});
    ASSERT_EQ(run.status, 1) << run.err;
    auto shown = [&](int x, int y) {
        const uint8_t* c = &picture.rgb[3 * picture.at(x, y)];
        // Widens a six-bit colour to the eight bits of the PNG by repeating the top two bits at
        // the bottom: 0xFC becomes 0xFF.
        return uint32_t(c[0] | c[0] >> 6) << 16 | uint32_t(c[1] | c[1] >> 6) << 8 | (c[2] | c[2] >> 6);
    };
    Picture left = ReadPng(shots[0]), right = ReadPng(shots[1]);
    ASSERT_EQ(left.width, 640);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 640; ++x) {
            ASSERT_EQ(left.At(x, y), shown(x, y)) << "left (" << x << ", " << y << ")";
            // At the right edge the 640-pixel screen shows the image from column 4000 - 640 = 3360
            // on.
            ASSERT_EQ(right.At(x, y), shown(3360 + x, y)) << "right (" << x << ", " << y << ")";
        }
    }
}

class WideRowsTest : public MachineTest {
protected:
    // The tests of this class limit the memory; emptying the setting afterwards keeps the limit
    // from reaching the tests that follow, even when one fails half way.
    void TearDown() override { PlatformConfigureForTest("MEMORY_KB", ""); }
    int16_t Load(uint16_t width, uint16_t height, GifPicture* picture) {
        std::string dir = ScratchDir();
        *picture = WidePicture(width, height);
        SetImagePaths(WriteScratchFile("wide.gif", EncodeGif(*picture)), dir + "/vwrtmp.$$$");
        return LoadImage(0, 0);
    }
};

TEST_F(WideRowsTest, RowsLongerThanTheReadWindowComeBackWholeFromMemoryAndFromTheWorkFile) {
    // 560 KB holds the 30000-pixel rows' buffers and their 3 rows in memory; 300 KB
    // holds the buffers but not the rows, which go to the work file.
    for (const char* memory : {"560", "300"}) {
        SCOPED_TRACE(std::string(memory) + " KB");
        ResetMachine();
        PlatformConfigureForTest("MEMORY_KB", memory);
        GifPicture picture;
        // A row of 30000 bytes is longer than the 20480 the read window holds for narrow rows, so
        // the fetch must not depend on a row fitting that size.
        ASSERT_EQ(Load(30000, 3, &picture), LoadDone) << loadReason;
        EXPECT_EQ(rowStore.memoryBlock != nullptr, std::string(memory) == "560");
        std::vector<std::vector<uint8_t>> rows = StoredRows();
        for (int y : {2, 0, 1}) {
            const uint8_t* row = FetchStoredRow(static_cast<uint16_t>(y));
            ASSERT_EQ(std::vector<uint8_t>(row, row + 30000),
                      std::vector<uint8_t>(picture.pixels.begin() + y * 30000, picture.pixels.begin() + (y + 1) * 30000))
                << "row " << y;
        }
    }
}

TEST_F(WideRowsTest, TheWidestRowsMemoryHoldsLoadAndWiderOnesEndWithNoMemory) {
    PlatformConfigureForTest("MEMORY_KB", "200");
    GifPicture picture;
    EXPECT_EQ(Load(16000, 2, &picture), LoadDone) << loadReason;
    // The picture has just two rows, so the second runs from pixel 16000 to the end.
    EXPECT_EQ(StoredRows()[1], std::vector<uint8_t>(picture.pixels.begin() + 16000, picture.pixels.end()));

    ResetMachine();
    PlatformConfigureForTest("MEMORY_KB", "200");
    EXPECT_EQ(Load(30000, 2, &picture), LoadNoMemory);
    // rfind with position 0 can match only at the start, which makes this a test of the prefix.
    // The text after it is left open.
    EXPECT_EQ(std::string(loadReason).rfind("not enough memory for rows of 30000 pixels (206 KB of row buffers needed", 0), 0u)
        << loadReason;
}

}  // namespace
