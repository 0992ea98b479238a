// What the monitor shows: screenshots through the DAC, their pixel aspect and the numbered
// files of Print Screen, text in the text mode and in graphics modes, the critical-error
// screen's write string, the window's title.
#include <png.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/graph.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "tests/support.h"

namespace {

using ScreenTest = MachineTest;

// Drives the platform's screen calls and checks what they show, either by reading cells, pixels
// and titles back directly or by writing a PNG and decoding it. ReadPng returns colours through
// libpng, while ReadPngShape walks the raw chunks for the size and pixel aspect. The mode has to
// be set before pixels are drawn, and a generation value has to be read before the step whose
// effect it measures. The numbered-file tests change the process's current directory and put it
// back afterwards, and the title tests start the platform with argument lists of their own.
struct Png {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;   // 0x00RRGGBB
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// On a read error the result stays empty with width and height 0, so a caller must assert the size
// before At indexes the pixels.
Png ReadPng(const std::string& path) {
    Png result;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return result;
    // The format has to be chosen before PNG_IMAGE_SIZE, which depends on it: 320 x 200 in RGB
    // takes 192000 bytes.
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
    // Three registers of 6-bit red, green and blue: black, full red, and a mixed colour that tests
    // the widening of each component.
    const uint8_t dac[] = {0, 0, 0, 63, 0, 0, 1, 32, 62};
    VideoLoadDacBlock(0, 3, dac);
    VideoMemoryWrite(0, 1);
    VideoMemoryWrite(319, 2);
    // Mode 19 has a byte per pixel and 320 to a row, so this offset is pixel (5, 199).
    VideoMemoryWrite(199 * 320 + 5, 1);
    std::string path = ScratchDir() + "/mode19.png";
    ASSERT_EQ(WriteScreenshot(path.c_str()), 1);
    Png png = ReadPng(path);
    ASSERT_EQ(png.width, 320);
    ASSERT_EQ(png.height, 200);
    EXPECT_EQ(png.At(0, 0), 0xFF0000u);
    // 1 becomes 0x04, 32 becomes 0x82 and 62 becomes 0xFB.
    EXPECT_EQ(png.At(319, 0), 0x0482FBu) << "c -> (c << 2) | (c >> 4)";
    EXPECT_EQ(png.At(5, 199), 0xFF0000u);
    EXPECT_EQ(png.At(1, 0), 0u);
    EXPECT_EQ(png.At(160, 100), 0u);
}

TEST_F(ScreenTest, ScreenshotOfPlanarModesAtTheirOwnSize) {
    ASSERT_NE(_setvideomode(18), 0);
    _setcolor(12);
    // The last pixel of the screen is the lowest bit of its byte in each plane. Its left neighbour
    // shares that byte and must stay black.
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
    // Row and column count from 0 here, unlike _settextposition. The 128 values run row by row,
    // the order in which the glyph's bits are collected for comparison.
    std::vector<int> bits;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 8; x++) bits.push_back(png.At(column * 8 + x, row * 16 + y) == foreground);
    return bits;
}

TEST_F(ScreenTest, TextModeIsRenderedWithTheFont) {
    _settextcolor(15);
    _setbkcolor(0x2A0000);   // a colour value: the text mode takes index 0
    // Text positions count from 1, so row 9, column 6 is the cell at 8 * 80 + 5.
    _settextposition(9, 6);
    const char arrows[] = {0x18, ' ', 0x19, 0};
    _outtext(arrows);
    const TextCell* cells = TextScreen();
    EXPECT_EQ(cells[8 * 80 + 5].character, 0x18);
    // The low four bits hold text colour 15 and the high bits background 0.
    EXPECT_EQ(cells[8 * 80 + 5].attribute, 0x0F);
    EXPECT_EQ(cells[8 * 80 + 7].character, 0x19);
    std::string path = ScratchDir() + "/text.png";
    ASSERT_EQ(WriteScreenshot(path.c_str()), 1);
    Png png = ReadPng(path);
    // 80 columns of 8 pixels by 25 rows of 16.
    ASSERT_EQ(png.width, 640);
    ASSERT_EQ(png.height, 400);
    std::vector<int> expected;
    const uint8_t* glyph = FontGlyph(0x18);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 8; x++) expected.push_back((glyph[y] >> (7 - x)) & 1);
    // White is the widened form of text colour 15, so the lit pixels must match the font's bits,
    // with bit 7 leftmost.
    EXPECT_EQ(CellBits(png, 8, 5, 0xFFFFFF), expected);
    // The up arrow: a point on top of a shaft.
    EXPECT_EQ(glyph[2], 0x18);
    // 0x7E is six pixels wide, the arrow's head, against the two pixels of 0x18 above and below
    // it.
    EXPECT_EQ(glyph[4], 0x7E);
    EXPECT_EQ(glyph[8], 0x18);
    EXPECT_EQ(png.At(0, 0), 0u) << "black background";
}

TEST_F(ScreenTest, WriteStringOnAGraphicsScreenActsOnCarriageReturnAndLineFeed) {
    ASSERT_NE(_setvideomode(19), 0);
    VideoSetColourRegister(1, 0xFF, 0xFF, 0xFF);
    const char text[] = "AB\r\n\r\nC";
    // The length leaves out the terminating zero, which would otherwise count as a character to
    // write.
    VideoWriteString(0, 1, 0, 0, text, sizeof text - 1);
    // Cells are 8 x 8 in 200-line modes; "C" starts row 2 at y 16.
    auto lit = [](int cellX, int cellY) {
        int count = 0;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) count += ScreenPixelIndex(cellX * 8 + x, cellY * 8 + y) == 1;
        return count;
    };
    // More than 8 of the cell's 64 pixels shows that a letter was drawn without tying the test to
    // its exact shape.
    EXPECT_GT(lit(0, 0), 8);
    EXPECT_GT(lit(1, 0), 8);
    // The cell after "B" stays empty, so the carriage return moved the position and left no glyph.
    EXPECT_EQ(lit(2, 0), 0);
    // The second line feed leaves row 1 blank.
    EXPECT_EQ(lit(0, 1), 0);
    EXPECT_GT(lit(0, 2), 8);
    // The 8-bit components passed to VideoSetColourRegister arrive in the DAC as 6-bit values,
    // 0xFF as 0x3F.
    EXPECT_EQ(DacColour(1), 0x3F3F3Fu);
}

TEST_F(ScreenTest, OutTextInGraphicsModesUsesTheTextColourAndCellHeight) {
    struct Case { int16_t mode; int cellHeight; };
    // The heights are 480 / 30, 350 / 25 and 200 / 25.
    for (Case c : {Case{18, 16}, Case{16, 14}, Case{14, 8}}) {
        SCOPED_TRACE(c.mode);
        ASSERT_NE(_setvideomode(c.mode), 0);
        _settextcolor(11);
        // Row 3, column 2 counted from 1 is the cell covering x 8 to 15, starting two cell heights
        // down.
        _settextposition(3, 2);
        _outtext("\xDB");   // a full block
        int top = 2 * c.cellHeight;
        // The block must fill its cell and nothing beside it. In mode 16 the cell is rows 28 to
        // 41, so the points tested are at y 35 inside, 27 above and 42 below.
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
    // The same text also goes to standard output, and its first two lines take 8 bytes each.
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
    // Taken again because the mode change has already moved the value.
    generation = ScreenGeneration();
    VideoMemoryRead(0);
    EXPECT_EQ(ScreenGeneration(), generation) << "a read changes nothing";
    // Mode 17 keeps eight pixels in a byte, leftmost in the top bit, so 0x80 lights pixel 0 alone.
    VideoMemoryWrite(0, 0x80);
    EXPECT_NE(ScreenGeneration(), generation);
    std::vector<uint32_t> pixels(640 * 480);
    RenderScreen(pixels.data());
    EXPECT_EQ(pixels[0], 0xFFFFFFu);
    EXPECT_EQ(pixels[1], 0u);
}

// --- Pixel aspect ----------------------------------------------------------------

// The PNG's size and its pHYs chunk, read from the chunks themselves.
struct PngShape {
    // The defaults describe a file in which nothing was found, which is also what an unreadable
    // chunk list leaves.
    uint32_t width = 0, height = 0;
    int hasPhys = 0;
    int physBeforeData = 0;          // pHYs must come before the first IDAT
    uint32_t across = 0, down = 0;   // pixels per unit
    // -1 cannot be mistaken for the unit byte 0 that the test expects.
    int unit = -1;                   // 0: the unit is unknown, only the ratio counts
};

// PNG stores numbers with the highest byte first. Widening to uint32_t before the shift keeps a
// top byte of 128 or more out of a signed int's sign bit.
uint32_t BigEndian(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

PngShape ReadPngShape(const std::string& path) {
    PngShape shape;
    std::vector<uint8_t> bytes = ReadWholeFile(path);
    int seenData = 0;
    // Chunks start after the 8-byte signature. Each has a 4-byte length, a 4-byte type, its data
    // and a 4-byte checksum, hence the 12 bytes beyond the data.
    for (size_t at = 8; at + 12 <= bytes.size();) {
        uint32_t length = BigEndian(&bytes[at]);
        std::string type(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
        const uint8_t* data = &bytes[at + 8];
        // A chunk that claims more bytes than the file has ends the walk before its data is read.
        if (at + 12 + length > bytes.size()) break;
        if (type == "IHDR") {
            shape.width = BigEndian(data);
            shape.height = BigEndian(data + 4);
        } else if (type == "pHYs" && length == 9) {
            shape.hasPhys = 1;
            // Records whether an IDAT had been seen at the moment pHYs turned up.
            shape.physBeforeData = !seenData;
            shape.across = BigEndian(data);
            shape.down = BigEndian(data + 4);
            shape.unit = data[8];
        } else if (type == "IDAT") {
            seenData = 1;
        }
        // From an IHDR at 8 with 13 bytes of data the next chunk is at 33.
        at += 12 + length;
    }
    return shape;
}

// Pixels of a 4:3 monitor: 1.2 and 2.4 times as tall as wide at 200 lines, 1.37 at 350,
// 1.55 on the Hercules card's 720 x 348; square at 480 lines and up and in the text mode.
TEST_F(ScreenTest, ScreenshotsRecordTheMonitorsPixelAspect) {
    struct Case { const char* adapter; int16_t mode; uint32_t width, height; double aspect; };
    // On a 4:3 monitor the aspect is 3 * width / (4 * height): 640 x 350 gives 1920 / 1400 =
    // 1.3714 and 720 x 348 gives 2160 / 1392 = 1.5517.
    const Case cases[] = {
        {"vga", 3, 640, 400, 1.0},     {"vga", 19, 320, 200, 1.2},   {"vga", 13, 320, 200, 1.2},
        {"vga", 6, 640, 200, 2.4},     {"vga", 14, 640, 200, 2.4},   {"vga", 16, 640, 350, 1.3714},
        {"ega-mono", 15, 640, 350, 1.3714}, {"hercules", 8, 720, 348, 1.5517},
        {"vga", 17, 640, 480, 1.0},    {"vga", 18, 640, 480, 1.0},
        // The Super VGA's: 4:3 pictures, and 1280 x 1024 with square pixels on a 5:4 monitor.
        {"svga", 0x100, 640, 400, 1.2}, {"svga", 0x101, 640, 480, 1.0}, {"svga", 0x114, 800, 600, 1.0},
        {"svga", 0x118, 1024, 768, 1.0}, {"svga", 0x106, 1280, 1024, 1.0}, {"svga", 0x11B, 1280, 1024, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.adapter) + " mode " + std::to_string(c.mode));
        PlatformConfigureForTest("ADAPTER", c.adapter);
        // The fixture starts in the text mode, so mode 3 is not set. Its row has to stay first,
        // before a graphics mode replaces it.
        if (c.mode != 3) {
            ASSERT_NE(_setvideomode(c.mode), 0);
        }
        std::string path = ScratchDir() + "/aspect.png";
        ASSERT_EQ(WriteScreenshot(path.c_str()), 1);
        PngShape shape = ReadPngShape(path);
        EXPECT_EQ(shape.width, c.width) << "the pixels stay the screen's";
        EXPECT_EQ(shape.height, c.height);
        ASSERT_TRUE(shape.hasPhys);
        EXPECT_TRUE(shape.physBeforeData);
        EXPECT_EQ(shape.unit, 0);
        // Guards the division below, whose tolerance allows for the table's four decimals.
        ASSERT_GT(shape.down, 0u);
        // Pixels per unit across over those down is the height of a pixel over its width.
        EXPECT_NEAR(double(shape.across) / shape.down, c.aspect, 0.0001);
    }
}

// The viewer's own screenshots, through the key script and a mode switch: the sample
// opens at 320 x 200, F2 gives 640 x 200 and F6 640 x 480.
TEST(ViewerScreenshots, CarryTheAspectOfEachMode) {
    std::string dir = ScratchDir();
    std::string keys = "shot:" + dir + "/start.png F2 shot:" + dir + "/f2.png F6 shot:" + dir + "/f6.png";
    ProcessResult run = RunProgram("viewer", {std::string(SOURCE_DIR) + "/samples/sample.gif"},
                                   {"DOSPC_KEYS=" + keys, "TMPDIR=" + dir});
    ASSERT_EQ(run.status, 1) << run.err;
    struct Case { const char* file; uint32_t width, height, across, down; };
    // These ratios are compared exactly and in lowest terms: 3 * 320 / (4 * 200) is 6/5, and 640 x
    // 200 doubles it to 12/5.
    for (Case c : {Case{"start.png", 320, 200, 6, 5}, Case{"f2.png", 640, 200, 12, 5},
                   Case{"f6.png", 640, 480, 1, 1}}) {
        SCOPED_TRACE(c.file);
        PngShape shape = ReadPngShape(dir + "/" + c.file);
        EXPECT_EQ(shape.width, c.width);
        EXPECT_EQ(shape.height, c.height);
        EXPECT_EQ(shape.across, c.across);
        EXPECT_EQ(shape.down, c.down);
    }
}

// --- Print Screen's numbered files ---------------------------------------------------

// Runs in a directory of its own and goes back where it was.
class NumberedScreenshotTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The old directory must be saved before the change below, since TearDown returns to it.
        saved = std::filesystem::current_path();
        dir = ScratchDir();
        // SaveNumberedScreenshot takes no directory and writes to the current one, so a fresh one
        // makes the numbering start at a known point.
        std::filesystem::current_path(dir);
    }
    // Runs after a failed ASSERT too, so later tests do not inherit the scratch directory.
    void TearDown() override { std::filesystem::current_path(saved); }
    std::filesystem::path saved;
    std::string dir;
};

std::string FileText(const std::string& path) {
    std::vector<uint8_t> bytes = ReadWholeFile(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(NumberedScreenshotTest, NeverWritesThroughALinkNorOverAFile) {
    ASSERT_NE(_setvideomode(19), 0);
    namespace fs = std::filesystem;
    // The target does not exist, so an open that followed the link would create "planted".
    fs::create_symlink("planted", "viewer-0001.png");   // dangling
    { std::ofstream("viewer-0002.png") << "someone's file"; }
    { std::ofstream("precious") << "kept"; }
    fs::create_symlink("precious", "viewer-0003.png");
    fs::create_directory("viewer-0004.png");
    char name[32] = {};
    // Numbers 1 to 4 are taken by a dangling link, a file, a link to a file and a directory. None
    // may be reused, so the first free name is 5.
    ASSERT_EQ(SaveNumberedScreenshot(name, sizeof name), 1);
    EXPECT_STREQ(name, "viewer-0005.png");
    EXPECT_FALSE(fs::exists(fs::symlink_status("planted"))) << "nothing was created through the link";
    EXPECT_EQ(FileText("viewer-0002.png"), "someone's file");
    EXPECT_EQ(FileText("precious"), "kept");
    EXPECT_TRUE(fs::is_symlink("viewer-0001.png"));
    EXPECT_TRUE(fs::is_symlink("viewer-0003.png"));
    // symlink_status looks at the name itself, so a link to a regular file would not pass.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("viewer-0005.png")));
    EXPECT_EQ(ReadPngShape("viewer-0005.png").width, 320u);
    EXPECT_EQ(ReadPngShape("viewer-0005.png").across, 6u) << "Print Screen records the aspect too";
    // The file just written now occupies 5, so a second call moves on.
    ASSERT_EQ(SaveNumberedScreenshot(name, sizeof name), 1);
    EXPECT_STREQ(name, "viewer-0006.png");
}

// The file is emptied through its descriptor and left with its name: the name may no
// longer be the program's own, so nothing is removed by it.
TEST_F(NumberedScreenshotTest, AFailedWriteLeavesNoHalfFile) {
    ASSERT_NE(_setvideomode(19), 0);
    struct rlimit limits;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limits), 0);
    struct rlimit small = limits;
    // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be
    // restored without privileges.
    small.rlim_cur = 100;   // bytes a file may grow to, as on a nearly full disk
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with EFBIG instead.
    sighandler_t previous = signal(SIGXFSZ, SIG_IGN);
    char name[32] = {};
    int status = SaveNumberedScreenshot(name, sizeof name);
    // Copied at once, because the calls that restore the limit and the signal may change errno.
    int error = errno;
    // Restored before the checks, so a failing check cannot leave the rest of the run with a
    // 100-byte file limit.
    setrlimit(RLIMIT_FSIZE, &limits);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(error, EFBIG);
    EXPECT_STREQ(name, "viewer-0001.png");
    ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status("viewer-0001.png")));
    EXPECT_EQ(std::filesystem::file_size("viewer-0001.png"), 0u);
}

TEST_F(NumberedScreenshotTest, SaysWhyWhenTheDirectoryIsGone) {
    // The process still stands in the removed directory, and creating a file there fails with
    // ENOENT.
    std::filesystem::remove(dir);   // the current directory itself
    char name[32] = {};
    // Cleared so that the ENOENT checked below must come from the call.
    errno = 0;
    EXPECT_EQ(SaveNumberedScreenshot(name, sizeof name), 0);
    // The name that was tried is filled in on failure too, so a message can mention it.
    EXPECT_STREQ(name, "viewer-0001.png");
    EXPECT_EQ(errno, ENOENT);
}

// --- The window's title --------------------------------------------------------------

TEST_F(ScreenTest, TitleNamesTheImageAndTheProgram) {
    struct Case { std::vector<std::string> argv; const char* title; };
    // The title joins the last path parts of the image and program names. A lone "-" is standard
    // input while "./-" is a file, a trailing slash is dropped and a second argument is ignored.
    // Valid UTF-8 stays as it is; byte 0xE9 on its own becomes \351 inside $'...'.
    const Case cases[] = {
        {{"viewer", "porsche.gif"}, "porsche.gif - viewer"},
        {{"/usr/bin/viewer", "/home/ann/pictures/porsche.gif"}, "porsche.gif - viewer"},
        {{"./viewer", "-"}, "standard input - viewer"},
        {{"viewer", "./-"}, "- - viewer"},
        {{"viewer", "pictures/"}, "pictures - viewer"},
        {{"viewer", "porsche.gif", "/tmp"}, "porsche.gif - viewer"},
        {{"viewer"}, "viewer"},
        {{"calclaunch"}, "calclaunch"},
        {{"viewer", "caf\xc3\xa9 \xe2\x82\xac.gif"}, "caf\xc3\xa9 \xe2\x82\xac.gif - viewer"},
        // Names that are not UTF-8 or hold control or bidirectional-text characters are
        // quoted as messages quote them, each such byte an octal escape.
        {{"viewer", "caf\xe9.gif"}, "$'caf\\351.gif' - viewer"},
        {{"viewer", "a\x1b]0;owned\x07.gif"}, "$'a\\033]0;owned\\007.gif' - viewer"},
        {{"viewer", "line\nbreak\xc2\x85.gif"}, "$'line\\012break\\302\\205.gif' - viewer"},
        {{"viewer", "\xc0\xaf.gif"}, "$'\\300\\257.gif' - viewer"},   // an overlong "/"
        {{"viewer", "cut\xe2\x82"}, "$'cut\\342\\202' - viewer"},
        {{"viewer", "rtl\xe2\x80\xaegnp.gif"}, "$'rtl\\342\\200\\256gnp.gif' - viewer"},   // U+202E
        {{"viewer", "it's.gif"}, "it's.gif - viewer"},
    };
    for (const Case& c : cases) {
        // PlatformStart takes writable char pointers, so the strings are copied. The vector must
        // not grow once their addresses are in argv.
        std::vector<std::string> strings = c.argv;
        std::vector<char*> argv;
        for (std::string& s : strings) argv.push_back(s.data());
        // The list ends in a null pointer like main's argv, and the count passed leaves it out.
        argv.push_back(nullptr);
        PlatformStart(static_cast<int>(strings.size()), argv.data());
        EXPECT_STREQ(ScreenTitle(), c.title) << c.argv.back();
    }
    PlatformResetForTest();
}

// The program names what it shows; the title keeps the program's name after it.
TEST_F(ScreenTest, TheProgramRenamesTheTitle) {
    char program[] = "/usr/bin/viewer";
    char image[] = "pictures/";
    char* argv[] = {program, image, nullptr};
    PlatformStart(2, argv);
    // Read after PlatformStart, which sets a first title of its own.
    uint32_t generation = ScreenTitleGeneration();
    struct Case { const char* name; const char* title; } cases[] = {
        {"porsche.gif (3 of 12)", "porsche.gif (3 of 12) - viewer"},
        {"a\x1b]0;owned\x07.gif (1 of 2)", "$'a\\033]0;owned\\007.gif (1 of 2)' - viewer"},
        {"$'a\\033.gif' (1 of 2)", "$'a\\033.gif' (1 of 2) - viewer"},   // quoted already
        {"", "viewer"},
    };
    // Each title differs from the one before it, so the generation must move on the first call and
    // stay put on the repeat. An empty name leaves the program's name alone, without the dash.
    for (const Case& c : cases) {
        DosSetTitle(c.name);
        EXPECT_STREQ(ScreenTitle(), c.title);
        EXPECT_NE(ScreenTitleGeneration(), generation) << c.name;
        generation = ScreenTitleGeneration();
        DosSetTitle(c.name);
        EXPECT_EQ(ScreenTitleGeneration(), generation) << "the same title again is no change";
    }
    PlatformResetForTest();
}

}  // namespace
