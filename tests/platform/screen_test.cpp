// What the monitor shows: screenshots through the DAC, text in the text mode and in
// graphics modes, the critical-error screen's write string.
#include <png.h>

#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/graph.h"
#include "platform/testing.h"
#include "tests/support.h"

namespace {

using ScreenTest = MachineTest;

struct Png {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;   // 0x00RRGGBB
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Png ReadPng(const std::string& path) {
    Png result;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return result;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return result;
    result.width = static_cast<int>(image.width);
    result.height = static_cast<int>(image.height);
    for (size_t i = 0; i + 2 < bytes.size(); i += 3)
        result.pixels.push_back(static_cast<uint32_t>(bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2]));
    return result;
}

TEST_F(ScreenTest, ScreenshotOfMode19ShowsPixelsThroughTheDac) {
    ASSERT_NE(_setvideomode(19), 0);
    const uint8_t dac[] = {0, 0, 0, 63, 0, 0, 1, 32, 62};
    VideoLoadDacBlock(0, 3, dac);
    VideoMemoryWrite(0, 1);
    VideoMemoryWrite(319, 2);
    VideoMemoryWrite(199 * 320 + 5, 1);
    std::string path = ScratchDir() + "/mode19.png";
    ASSERT_EQ(WriteScreenshot(path.c_str()), 1);
    Png png = ReadPng(path);
    ASSERT_EQ(png.width, 320);
    ASSERT_EQ(png.height, 200);
    EXPECT_EQ(png.At(0, 0), 0xFF0000u);
    EXPECT_EQ(png.At(319, 0), 0x0482FBu) << "c -> (c << 2) | (c >> 4)";
    EXPECT_EQ(png.At(5, 199), 0xFF0000u);
    EXPECT_EQ(png.At(1, 0), 0u);
    EXPECT_EQ(png.At(160, 100), 0u);
}

TEST_F(ScreenTest, ScreenshotOfPlanarModesAtTheirOwnSize) {
    ASSERT_NE(_setvideomode(18), 0);
    _setcolor(12);
    _setpixel(639, 479);
    std::string path = ScratchDir() + "/mode18.png";
    ASSERT_EQ(WriteScreenshot(path.c_str()), 1);
    Png png = ReadPng(path);
    ASSERT_EQ(png.width, 640);
    ASSERT_EQ(png.height, 480);
    EXPECT_EQ(png.At(639, 479), 0xFF5555u);
    EXPECT_EQ(png.At(638, 479), 0u);
}

// The pixels of one 8 x 16 text cell as the PNG shows them: 1 where lit.
std::vector<int> CellBits(const Png& png, int row, int column, uint32_t foreground) {
    std::vector<int> bits;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 8; x++) bits.push_back(png.At(column * 8 + x, row * 16 + y) == foreground);
    return bits;
}

TEST_F(ScreenTest, TextModeIsRenderedWithTheFont) {
    _settextcolor(15);
    _setbkcolor(0x2A0000);   // a colour value: the text mode takes index 0
    _settextposition(9, 6);
    const char arrows[] = {0x18, ' ', 0x19, 0};
    _outtext(arrows);
    const TextCell* cells = TextScreen();
    EXPECT_EQ(cells[8 * 80 + 5].character, 0x18);
    EXPECT_EQ(cells[8 * 80 + 5].attribute, 0x0F);
    EXPECT_EQ(cells[8 * 80 + 7].character, 0x19);
    std::string path = ScratchDir() + "/text.png";
    ASSERT_EQ(WriteScreenshot(path.c_str()), 1);
    Png png = ReadPng(path);
    ASSERT_EQ(png.width, 640);
    ASSERT_EQ(png.height, 400);
    std::vector<int> expected;
    const uint8_t* glyph = FontGlyph(0x18);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 8; x++) expected.push_back((glyph[y] >> (7 - x)) & 1);
    EXPECT_EQ(CellBits(png, 8, 5, 0xFFFFFF), expected);
    // The up arrow: a point on top of a shaft.
    EXPECT_EQ(glyph[2], 0x18);
    EXPECT_EQ(glyph[4], 0x7E);
    EXPECT_EQ(glyph[8], 0x18);
    EXPECT_EQ(png.At(0, 0), 0u) << "black background";
}

TEST_F(ScreenTest, WriteStringOnAGraphicsScreenActsOnCarriageReturnAndLineFeed) {
    ASSERT_NE(_setvideomode(19), 0);
    VideoSetColourRegister(1, 0xFF, 0xFF, 0xFF);
    const char text[] = "AB\r\n\r\nC";
    VideoWriteString(0, 1, 0, 0, text, sizeof text - 1);
    // Cells are 8 x 8 in 200-line modes; "C" starts row 2 at y 16.
    auto lit = [](int cellX, int cellY) {
        int count = 0;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) count += ScreenPixelIndex(cellX * 8 + x, cellY * 8 + y) == 1;
        return count;
    };
    EXPECT_GT(lit(0, 0), 8);
    EXPECT_GT(lit(1, 0), 8);
    EXPECT_EQ(lit(2, 0), 0);
    EXPECT_EQ(lit(0, 1), 0);
    EXPECT_GT(lit(0, 2), 8);
    EXPECT_EQ(DacColour(1), 0x3F3F3Fu);
}

TEST_F(ScreenTest, OutTextInGraphicsModesUsesTheTextColourAndCellHeight) {
    struct Case { int16_t mode; int cellHeight; };
    for (Case c : {Case{18, 16}, Case{16, 14}, Case{14, 8}}) {
        SCOPED_TRACE(c.mode);
        ASSERT_NE(_setvideomode(c.mode), 0);
        _settextcolor(11);
        _settextposition(3, 2);
        _outtext("\xDB");   // a full block
        int top = 2 * c.cellHeight;
        EXPECT_EQ(ScreenPixelIndex(8, top + c.cellHeight / 2), 11);
        EXPECT_EQ(ScreenPixelIndex(15, top + c.cellHeight / 2), 11);
        EXPECT_EQ(ScreenPixelIndex(16, top + c.cellHeight / 2), 0);
        EXPECT_EQ(ScreenPixelIndex(7, top + c.cellHeight / 2), 0);
        EXPECT_EQ(ScreenPixelIndex(8, top - 1), 0);
        EXPECT_EQ(ScreenPixelIndex(8, top + c.cellHeight), 0);
    }
}

TEST_F(ScreenTest, ConsoleOutputScrollsTheTextScreen) {
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 25; i++) DosPrintf("line %d\r\n", i);
    EXPECT_EQ(::testing::internal::GetCapturedStdout().substr(0, 16), "line 0\r\nline 1\r\n");
    const TextCell* cells = TextScreen();
    EXPECT_EQ(cells[0].character, 'l');
    EXPECT_EQ(cells[5].character, '1') << "line 0 scrolled away";
    EXPECT_EQ(cells[23 * 80 + 5].character, '2');
    EXPECT_EQ(cells[23 * 80 + 6].character, '4');
    EXPECT_EQ(cells[24 * 80].character, ' ');
}

TEST_F(ScreenTest, ShapeAndGenerationFollowTheMode) {
    ScreenShape text = CurrentScreenShape();
    EXPECT_EQ(text.textMode, 1);
    EXPECT_EQ(text.width, 640);
    EXPECT_EQ(text.height, 400);
    uint32_t generation = ScreenGeneration();
    ASSERT_NE(_setvideomode(17), 0);
    EXPECT_NE(ScreenGeneration(), generation);
    ScreenShape shape = CurrentScreenShape();
    EXPECT_EQ(shape.textMode, 0);
    EXPECT_EQ(shape.height, 480);
    EXPECT_DOUBLE_EQ(shape.pixelAspect, 1.0);
    generation = ScreenGeneration();
    VideoMemoryRead(0);
    EXPECT_EQ(ScreenGeneration(), generation) << "a read changes nothing";
    VideoMemoryWrite(0, 0x80);
    EXPECT_NE(ScreenGeneration(), generation);
    std::vector<uint32_t> pixels(640 * 480);
    RenderScreen(pixels.data());
    EXPECT_EQ(pixels[0], 0xFFFFFFu);
    EXPECT_EQ(pixels[1], 0u);
}

}  // namespace
