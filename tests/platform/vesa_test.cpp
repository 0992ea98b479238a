// The Super VGA: its VESA BIOS calls for each memory size, the graphics library's modes,
// configuration and drawing in a 256-colour, a 64K- and a 16M-colour mode, read back
// through the banked window, and the screen and its screenshot at the mode's size.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/frontend.h"
#include "platform/graph.h"
#include "platform/testing.h"
#include "tests/support.h"

namespace {

using VesaTest = MachineTest;

void UseSuperVga(const char* kb) {
    PlatformConfigureForTest("ADAPTER", "svga");
    if (kb) PlatformConfigureForTest("VIDEO_KB", kb);
}

TEST_F(VesaTest, ControllerInformationNamesTheCardAndItsMemory) {
    struct Case { const char* kb; uint16_t blocks; };
    for (Case c : {Case{nullptr, 64}, Case{"512", 8}, Case{"1024", 16}, Case{"2048", 32}}) {
        SCOPED_TRACE(c.kb ? c.kb : "default");
        ResetMachine();
        UseSuperVga(c.kb);
        VbeControllerInfo info{};
        ASSERT_EQ(VbeGetControllerInfo(&info), VbeDone);
        EXPECT_EQ(std::string(info.signature, 4), "VESA");
        EXPECT_EQ(info.version, 0x0102);
        EXPECT_EQ(info.totalMemory, c.blocks);
        ASSERT_NE(info.modes, nullptr);
        // Every mode of the card, whatever the memory holds; 4F01h tells which it does.
        std::vector<uint16_t> modes;
        for (const uint16_t* m = info.modes; *m != 0xFFFF && modes.size() < 64; m++) modes.push_back(*m);
        EXPECT_EQ(modes.size(), 20u);
        EXPECT_EQ(modes.front(), 0x100);
        EXPECT_EQ(modes.back(), 0x11B);
        videoconfig config;
        _getvideoconfig(&config);
        EXPECT_EQ(config.memory, c.blocks * 64);
    }
}

TEST_F(VesaTest, OtherAdaptersHaveNoVesaBios) {
    for (const char* adapter : {"vga", "ega", "mcga", "cga", "hercules", "mda"}) {
        SCOPED_TRACE(adapter);
        PlatformConfigureForTest("ADAPTER", adapter);
        VbeControllerInfo info{};
        VbeModeInfo mode{};
        uint16_t number = 0;
        EXPECT_NE(VbeGetControllerInfo(&info) & 0xFF, 0x4F);
        EXPECT_NE(VbeGetModeInfo(0x101, &mode) & 0xFF, 0x4F);
        EXPECT_NE(VbeSetMode(0x101) & 0xFF, 0x4F);
        EXPECT_NE(VbeGetMode(&number) & 0xFF, 0x4F);
        EXPECT_NE(VbeSetWindow(0, 1) & 0xFF, 0x4F);
        EXPECT_EQ(_setvideomode(0x101), 0);
        EXPECT_EQ(_setvideomode(0x118), 0);
        EXPECT_EQ(CurrentScreenShape().textMode, 1) << "still in the text mode";
    }
}

// Mode information, the mode set through the BIOS and through the library, and the
// configuration the library reports, for modes the memory holds and modes it does not.
TEST_F(VesaTest, ModesTheMemoryHoldsAndThoseItRefuses) {
    struct Case {
        const char* kb; uint16_t mode; bool held;
        int width, height, colours, bits, planes, bytesPerLine, model;
        int red, redAt, green, greenAt, blue, blueAt;
    };
    const Case cases[] = {
        {"512", 0x100, true, 640, 400, 256, 8, 1, 640, 4, 0, 0, 0, 0, 0, 0},
        {"512", 0x101, true, 640, 480, 256, 8, 1, 640, 4, 0, 0, 0, 0, 0, 0},
        {"512", 0x102, true, 800, 600, 16, 4, 4, 100, 3, 0, 0, 0, 0, 0, 0},
        {"512", 0x103, true, 800, 600, 256, 8, 1, 800, 4, 0, 0, 0, 0, 0, 0},      // 469 KB
        {"512", 0x104, true, 1024, 768, 16, 4, 4, 128, 3, 0, 0, 0, 0, 0, 0},      // 384 KB
        {"512", 0x105, false, 1024, 768, 256, 8, 1, 1024, 4, 0, 0, 0, 0, 0, 0},   // 768 KB
        {"512", 0x106, false, 1280, 1024, 16, 4, 4, 160, 3, 0, 0, 0, 0, 0, 0},    // 640 KB
        {"512", 0x110, false, 640, 480, 32768, 15, 1, 1280, 6, 5, 10, 5, 5, 5, 0},
        {"1024", 0x106, true, 1280, 1024, 16, 4, 4, 160, 3, 0, 0, 0, 0, 0, 0},
        {"1024", 0x105, true, 1024, 768, 256, 8, 1, 1024, 4, 0, 0, 0, 0, 0, 0},
        {"1024", 0x107, false, 1280, 1024, 256, 8, 1, 1280, 4, 0, 0, 0, 0, 0, 0}, // 1.25 MB
        {"1024", 0x110, true, 640, 480, 32768, 15, 1, 1280, 6, 5, 10, 5, 5, 5, 0},
        {"1024", 0x114, true, 800, 600, 65536, 16, 1, 1600, 6, 5, 11, 6, 5, 5, 0}, // 938 KB
        {"1024", 0x112, true, 640, 480, 16777216, 24, 1, 1920, 6, 8, 16, 8, 8, 8, 0},
        {"1024", 0x115, false, 800, 600, 16777216, 24, 1, 2400, 6, 8, 16, 8, 8, 8, 0},
        {"2048", 0x115, true, 800, 600, 16777216, 24, 1, 2400, 6, 8, 16, 8, 8, 8, 0},
        {"2048", 0x117, true, 1024, 768, 65536, 16, 1, 2048, 6, 5, 11, 6, 5, 5, 0},
        {"2048", 0x118, false, 1024, 768, 16777216, 24, 1, 3072, 6, 8, 16, 8, 8, 8, 0},  // 2.25 MB
        {"4096", 0x118, true, 1024, 768, 16777216, 24, 1, 3072, 6, 8, 16, 8, 8, 8, 0},
        {"4096", 0x119, true, 1280, 1024, 32768, 15, 1, 2560, 6, 5, 10, 5, 5, 5, 0},
        {"4096", 0x11A, true, 1280, 1024, 65536, 16, 1, 2560, 6, 5, 11, 6, 5, 5, 0},
        {"4096", 0x11B, true, 1280, 1024, 16777216, 24, 1, 3840, 6, 8, 16, 8, 8, 8, 0},  // 3.75 MB
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kb) + " KB, mode " + std::to_string(c.mode));
        ResetMachine();
        UseSuperVga(c.kb);
        VbeModeInfo info{};
        ASSERT_EQ(VbeGetModeInfo(c.mode, &info), VbeDone);
        EXPECT_EQ(info.modeAttributes & 1, c.held ? 1 : 0);
        EXPECT_EQ(info.modeAttributes & 0x1A, 0x1A) << "extended fields, colour, graphics";
        EXPECT_EQ(info.winAAttributes, 0x07);
        EXPECT_EQ(info.winBAttributes, 0);
        EXPECT_EQ(info.winGranularity, 64);
        EXPECT_EQ(info.winSize, 64);
        EXPECT_EQ(info.winASegment, 0xA000);
        EXPECT_EQ(info.bytesPerScanLine, c.bytesPerLine);
        EXPECT_EQ(info.xResolution, c.width);
        EXPECT_EQ(info.yResolution, c.height);
        EXPECT_EQ(info.numberOfPlanes, c.planes);
        EXPECT_EQ(info.bitsPerPixel, c.bits);
        EXPECT_EQ(info.memoryModel, c.model);
        EXPECT_EQ(info.redMaskSize, c.red);
        EXPECT_EQ(info.redFieldPosition, c.redAt);
        EXPECT_EQ(info.greenMaskSize, c.green);
        EXPECT_EQ(info.greenFieldPosition, c.greenAt);
        EXPECT_EQ(info.blueMaskSize, c.blue);
        EXPECT_EQ(info.blueFieldPosition, c.blueAt);

        // Through the BIOS.
        uint16_t current = 0;
        EXPECT_EQ(VbeSetMode(c.mode), c.held ? VbeDone : VbeFailed);
        ASSERT_EQ(VbeGetMode(&current), VbeDone);
        EXPECT_EQ(current, c.held ? c.mode : 3) << "a refused mode leaves the one in force";
        // Through the library.
        ASSERT_NE(_setvideomode(18), 0);
        EXPECT_EQ(_setvideomode(static_cast<int16_t>(c.mode)) != 0, c.held);
        videoconfig config;
        _getvideoconfig(&config);
        if (!c.held) {
            EXPECT_EQ(config.mode, 18);
            continue;
        }
        EXPECT_EQ(config.mode, c.mode);
        EXPECT_EQ(config.numxpixels, c.width);
        EXPECT_EQ(config.numypixels, c.height);
        EXPECT_EQ(config.numcolors, c.colours > 256 ? 0 : c.colours) << "direct colour: no palette";
        EXPECT_EQ(config.bitsperpixel, c.bits);
        EXPECT_EQ(config.numtextcols, c.width / 8);
        EXPECT_EQ(config.numtextrows, c.height / 16);
        EXPECT_EQ(config.memory, atoi(c.kb));
        EXPECT_EQ(config.adapter, 0x80);
        ScreenShape shape = CurrentScreenShape();
        EXPECT_EQ(shape.width, c.width);
        EXPECT_EQ(shape.height, c.height);
        EXPECT_EQ(shape.textMode, 0);
    }
}

TEST_F(VesaTest, UnknownModesAndWindowsAreRefused) {
    UseSuperVga("1024");
    VbeModeInfo info{};
    for (uint16_t mode : {0x013, 0x108, 0x10F, 0x11C, 0x7FFF})
        EXPECT_EQ(VbeGetModeInfo(mode, &info), VbeFailed) << mode;
    EXPECT_EQ(VbeSetMode(0x108), VbeFailed);
    EXPECT_EQ(_setvideomode(0x108), 0);
    // The VGA's modes through 4F02h too.
    uint16_t current = 0;
    ASSERT_EQ(VbeSetMode(0x12), VbeDone);
    ASSERT_EQ(VbeGetMode(&current), VbeDone);
    EXPECT_EQ(current, 0x12);

    ASSERT_EQ(VbeSetMode(0x101), VbeDone);
    uint16_t position = 99;
    ASSERT_EQ(VbeGetWindow(0, &position), VbeDone);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(VbeSetWindow(0, 15), VbeDone) << "the last 64 KB of 1 MB";
    ASSERT_EQ(VbeGetWindow(0, &position), VbeDone);
    EXPECT_EQ(position, 15);
    EXPECT_EQ(VbeSetWindow(0, 16), VbeFailed) << "past the memory";
    EXPECT_EQ(VbeSetWindow(1, 0), VbeFailed) << "there is no window B";
    EXPECT_EQ(VbeGetWindow(1, &position), VbeFailed);
    ASSERT_EQ(VbeGetWindow(0, &position), VbeDone);
    EXPECT_EQ(position, 15) << "a refused call leaves the window";
    // In the 16-colour modes each plane holds a quarter of the memory.
    ASSERT_EQ(VbeSetMode(0x104), VbeDone);
    ASSERT_EQ(VbeGetWindow(0, &position), VbeDone);
    EXPECT_EQ(position, 0) << "a mode set puts the window at the start";
    EXPECT_EQ(VbeSetWindow(0, 3), VbeDone);
    EXPECT_EQ(VbeSetWindow(0, 4), VbeFailed);
}

TEST_F(VesaTest, ModeSetClearsMemoryUnlessBit15AsksToKeepIt) {
    UseSuperVga(nullptr);
    ASSERT_EQ(VbeSetMode(0x101), VbeDone);
    ASSERT_EQ(VbeSetWindow(0, 2), VbeDone);
    VideoMemoryWrite(0x1234, 0x5A);
    ASSERT_EQ(VbeSetMode(0x8101), VbeDone);
    ASSERT_EQ(VbeSetWindow(0, 2), VbeDone);
    EXPECT_EQ(VideoMemoryRead(0x1234), 0x5A);
    uint16_t current = 0;
    ASSERT_EQ(VbeGetMode(&current), VbeDone);
    EXPECT_EQ(current, 0x101);
    ASSERT_EQ(VbeSetMode(0x101), VbeDone);
    ASSERT_EQ(VbeSetWindow(0, 2), VbeDone);
    EXPECT_EQ(VideoMemoryRead(0x1234), 0);
}

// A mode set clears whatever was written since the last one: through the window past
// the mode's picture, in the last plane of a 16-colour mode, by the library in a larger
// mode than the one set next, and before a machine reset.
TEST_F(VesaTest, ModeSetClearsEverythingWrittenBefore) {
    struct Case {
        const char* what;
        uint16_t drawnIn, setNext;
        int resetBetween;
        uint16_t bank, offset;
        uint8_t plane;   // read map select of a 16-colour mode
    };
    const Case cases[] = {
        {"window past the picture", 0x101, 0x101, 0, 40, 0x0010, 0},
        {"last plane", 0x102, 0x102, 0, 1, 0x2000, 3},
        {"library in a larger mode", 0x11B, 0x101, 0, 59, 0xFFFD, 0},
        {"machine reset between", 0x118, 0x118, 1, 35, 0xFFFD, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetMachine();
        UseSuperVga(nullptr);
        ASSERT_EQ(VbeSetMode(c.drawnIn), VbeDone);
        if (c.drawnIn == 0x102) {
            PortWrite(0x3C4, 2);
            PortWrite(0x3C5, 0x08);   // plane 3 alone
        }
        if (c.drawnIn >= 0x110) {
            // The bottom right pixel, in the last bytes the mode's picture takes.
            ASSERT_NE(_setvideomode(static_cast<int16_t>(c.drawnIn)), 0);
            _setcolor(15);
            videoconfig config{};
            _getvideoconfig(&config);
            ASSERT_GE(_setpixel(static_cast<int16_t>(config.numxpixels - 1), static_cast<int16_t>(config.numypixels - 1)), 0);
        } else {
            ASSERT_EQ(VbeSetWindow(0, c.bank), VbeDone);
            VideoMemoryWrite(c.offset, 0x5A);
        }
        PortWrite(0x3CE, 4);
        PortWrite(0x3CF, c.plane);
        ASSERT_EQ(VbeSetWindow(0, c.bank), VbeDone);
        ASSERT_NE(VideoMemoryRead(c.offset), 0) << "drawn";
        if (c.resetBetween) UseSuperVga(nullptr);
        ASSERT_EQ(VbeSetMode(c.setNext), VbeDone);
        if (c.setNext != c.drawnIn) {
            ASSERT_EQ(VbeSetMode(c.drawnIn), VbeDone);
        }
        PortWrite(0x3CE, 4);
        PortWrite(0x3CF, c.plane);
        ASSERT_EQ(VbeSetWindow(0, c.bank), VbeDone);
        EXPECT_EQ(VideoMemoryRead(c.offset), 0) << "after the mode set";
    }
}

// The 16-colour modes: each plane a quarter of the memory, written through the window
// with the VGA's latches and masks, past the first 64 KB of each plane; text there too.
TEST_F(VesaTest, PlanarModesWriteEachPlaneThroughTheWindow) {
    struct Case { uint16_t mode; int bytesPerLine; int y; };
    for (Case c : {Case{0x104, 128, 700}, Case{0x106, 160, 1000}}) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        ResetMachine();
        UseSuperVga("1024");
        ASSERT_EQ(VbeSetMode(c.mode), VbeDone);
        EXPECT_EQ(BiosDataByte(0x4A), c.bytesPerLine) << "bytes per scan line";
        for (int x = 0; x < 16; x++) {
            _setcolor(static_cast<int16_t>(x));
            _setpixel(static_cast<int16_t>(x), static_cast<int16_t>(c.y));
        }
        // Pixel 10 becomes colour 5: bit mask, latch read, clear, map mask, set.
        int32_t address = c.y * c.bytesPerLine + 10 / 8;
        ASSERT_GT(address, 65535);
        ASSERT_EQ(VbeSetWindow(0, static_cast<uint16_t>(address >> 16)), VbeDone);
        uint16_t offset = static_cast<uint16_t>(address & 0xFFFF);
        PortWrite(0x3CE, 8);
        PortWrite(0x3CF, 0x80 >> (10 & 7));
        VideoMemoryRead(offset);
        VideoMemoryWrite(offset, 0);
        PortWrite(0x3C4, 2);
        PortWrite(0x3C5, 0x05);
        VideoMemoryWrite(offset, 0xFF);
        PortWrite(0x3C5, 0x0F);
        PortWrite(0x3CF, 0xFF);
        for (int x = 0; x < 16; x++) EXPECT_EQ(ScreenPixelIndex(x, c.y), x == 10 ? 5 : x) << x;
        // Read map select picks the plane a read returns.
        PortWrite(0x3CE, 4);
        PortWrite(0x3CF, 2);
        EXPECT_EQ(VideoMemoryRead(offset), 0x2F) << "plane 2 of pixels 8 to 15: 10 (now 5) and 12 to 15 have it";

        int row = c.y / 16 + 1;
        _settextcolor(14);
        _settextposition(static_cast<int16_t>(row), 5);
        _outtext("g");
        const uint8_t* glyph = FontGlyph('g');
        for (int line = 0; line < 16; line++)
            for (int x = 0; x < 8; x++)
                ASSERT_EQ(ScreenPixelIndex(32 + x, (row - 1) * 16 + line), glyph[line] & (0x80 >> x) ? 14 : 0)
                    << x << "," << line;
        std::vector<uint32_t> screen(static_cast<size_t>(c.bytesPerLine) * 8 * (c.mode == 0x104 ? 768 : 1024));
        RenderScreen(screen.data());
        EXPECT_EQ(screen[static_cast<size_t>(c.y) * c.bytesPerLine * 8 + 10], 0xAA00AAu) << "magenta";
    }
}

// --- Drawing in the packed modes, through the window -------------------------------------

struct PackedMode {
    uint16_t mode;
    int bytesPerPixel;
    int width, height, bytesPerLine;
    int bankRow;       // a row that crosses a 64 KB bank boundary
};
const PackedMode packedModes[] = {
    {0x101, 1, 640, 480, 640, 102},     // row 102 starts at 65280: x 256 is in the next bank
    {0x114, 2, 800, 600, 1600, 40},     // row 40 starts at 64000: x 768 is
    {0x118, 3, 1024, 768, 3072, 21},    // row 21 starts at 64512: pixel 341 straddles the boundary
};

// A byte of video memory through the window: the bank set by 4F05h, then A000h.
uint8_t ReadThroughWindow(int32_t address) {
    EXPECT_EQ(VbeSetWindow(0, static_cast<uint16_t>(address >> 16)), VbeDone);
    return VideoMemoryRead(static_cast<uint16_t>(address & 0xFFFF));
}

// The pixel value at (x, y), its bytes read through the window.
uint32_t PixelThroughWindow(const PackedMode& m, int x, int y) {
    int32_t address = y * m.bytesPerLine + x * m.bytesPerPixel;
    uint32_t value = 0;
    for (int k = 0; k < m.bytesPerPixel; k++) value |= uint32_t{ReadThroughWindow(address + k)} << (8 * k);
    return value;
}

// The colour the monitor shows for a pixel value: through the DAC, or the fields of the
// mode's format widened to 8 bits.
uint32_t ShownColour(const PackedMode& m, uint32_t value) {
    if (m.bytesPerPixel == 1) {
        uint32_t dac = DacColour(static_cast<int>(value)), rgb = 0;
        for (int shift : {16, 8, 0}) {
            uint32_t c = (dac >> shift) & 0x3F;
            rgb |= ((c << 2) | (c >> 4)) << shift;
        }
        return rgb;
    }
    if (m.bytesPerPixel == 3) return value & 0xFFFFFF;
    uint32_t r = (value >> 11) & 31, g = (value >> 5) & 63, b = value & 31;
    return ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
}

// Colour index i of the default VGA colours as a pixel value of the mode.
uint32_t IndexAsPixel(const PackedMode& m, int index) {
    if (m.bytesPerPixel == 1) return static_cast<uint32_t>(index);
    uint32_t dac = DacColour(index);
    uint32_t r = (dac >> 16) & 0x3F, g = (dac >> 8) & 0x3F, b = dac & 0x3F;
    if (m.bytesPerPixel == 3) return ((r << 2) | (r >> 4)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 2) | (b >> 4));
    return (r >> 1) << 11 | g << 5 | (b >> 1);
}

std::vector<uint8_t> RandomRowImage(std::mt19937& random, const PackedMode& m, int width, int height) {
    int widthField = width * 8 * m.bytesPerPixel;
    std::vector<uint8_t> image{static_cast<uint8_t>(widthField), static_cast<uint8_t>(widthField >> 8),
                               static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8)};
    for (int i = 0; i < width * height * m.bytesPerPixel; i++) image.push_back(static_cast<uint8_t>(random()));
    return image;
}

TEST_F(VesaTest, BlitAcrossABankBoundaryReadsBackThroughTheWindow) {
    std::mt19937 random(41);
    for (const PackedMode& m : packedModes) {
        SCOPED_TRACE("mode " + std::to_string(m.mode));
        ResetMachine();
        UseSuperVga(nullptr);
        ASSERT_NE(_setvideomode(static_cast<int16_t>(m.mode)), 0);
        // The whole width of the crossing row and the row after it, and a short image
        // at an odd x that ends on the right edge.
        std::vector<uint8_t> rows = RandomRowImage(random, m, m.width, 2);
        _putimage(0, static_cast<int16_t>(m.bankRow), rows.data(), _GPSET);
        ASSERT_EQ(_grstatus(), 0);
        std::vector<uint8_t> edge = RandomRowImage(random, m, 13, 1);
        _putimage(static_cast<int16_t>(m.width - 13), 7, edge.data(), _GPSET);
        ASSERT_EQ(_grstatus(), 0);

        std::vector<uint32_t> screen(static_cast<size_t>(m.width) * m.height);
        RenderScreen(screen.data());
        int wrong = 0;
        for (int row = 0; row < 2; row++) {
            for (int x = 0; x < m.width; x++) {
                uint32_t want = 0;
                for (int k = 0; k < m.bytesPerPixel; k++)
                    want |= uint32_t{rows[4 + (row * m.width + x) * m.bytesPerPixel + k]} << (8 * k);
                int y = m.bankRow + row;
                uint32_t have = PixelThroughWindow(m, x, y);
                if (have != want && wrong++ < 3) ADD_FAILURE() << "(" << x << ", " << y << ") " << have << " " << want;
                if (screen[static_cast<size_t>(y) * m.width + x] != ShownColour(m, want) && wrong++ < 3)
                    ADD_FAILURE() << "shown (" << x << ", " << y << ")";
            }
        }
        EXPECT_EQ(PixelThroughWindow(m, 0, m.bankRow - 1), 0u) << "the row above untouched";
        EXPECT_EQ(PixelThroughWindow(m, m.width - 14, 7), 0u) << "left of the short image";
        for (int x = 0; x < 13; x++) {
            uint32_t want = 0;
            for (int k = 0; k < m.bytesPerPixel; k++) want |= uint32_t{edge[4 + x * m.bytesPerPixel + k]} << (8 * k);
            EXPECT_EQ(PixelThroughWindow(m, m.width - 13 + x, 7), want) << x;
        }

        // Read back by the library: the same bytes, header and all.
        int16_t y = static_cast<int16_t>(m.bankRow);
        std::vector<uint8_t> back(static_cast<size_t>(_imagesize(0, y, static_cast<int16_t>(m.width - 1), y + 1)));
        ASSERT_EQ(back.size(), rows.size());
        _getimage(0, y, static_cast<int16_t>(m.width - 1), y + 1, back.data());
        ASSERT_EQ(_grstatus(), 0);
        EXPECT_TRUE(back == rows);

        // One pixel too far: nothing drawn.
        _putimage(static_cast<int16_t>(m.width - 12), 9, edge.data(), _GPSET);
        EXPECT_LT(_grstatus(), 0);
        EXPECT_EQ(PixelThroughWindow(m, m.width - 1, 9), 0u);
    }
}

// The blit's other actions combine a direct-colour pixel's bits with the screen's.
TEST_F(VesaTest, BlitActionsCombineDirectColourValues) {
    std::mt19937 random(7);
    for (const PackedMode& m : {packedModes[1], packedModes[2]}) {
        SCOPED_TRACE("mode " + std::to_string(m.mode));
        ResetMachine();
        UseSuperVga(nullptr);
        ASSERT_NE(_setvideomode(static_cast<int16_t>(m.mode)), 0);
        uint32_t mask = m.bytesPerPixel == 2 ? 0xFFFF : 0xFFFFFF;
        for (int16_t action : {0, 1, 2, 4}) {
            SCOPED_TRACE(action);
            std::vector<uint8_t> under = RandomRowImage(random, m, 21, 1);
            std::vector<uint8_t> over = RandomRowImage(random, m, 21, 1);
            _putimage(5, static_cast<int16_t>(m.bankRow), under.data(), _GPSET);
            _putimage(5, static_cast<int16_t>(m.bankRow), over.data(), action);
            ASSERT_EQ(_grstatus(), 0);
            for (int x = 0; x < 21; x++) {
                uint32_t a = 0, b = 0;
                for (int k = 0; k < m.bytesPerPixel; k++) {
                    a |= uint32_t{under[4 + x * m.bytesPerPixel + k]} << (8 * k);
                    b |= uint32_t{over[4 + x * m.bytesPerPixel + k]} << (8 * k);
                }
                uint32_t want = action == 0 ? a | b : action == 1 ? a & b : action == 2 ? ~b : a ^ b;
                EXPECT_EQ(static_cast<uint32_t>(ScreenPixelIndex(5 + x, m.bankRow)), want & mask) << x;
            }
        }
    }
}

TEST_F(VesaTest, WritesThroughTheWindowLandInTheBankItShows) {
    for (const PackedMode& m : packedModes) {
        SCOPED_TRACE("mode " + std::to_string(m.mode));
        ResetMachine();
        UseSuperVga(nullptr);
        ASSERT_EQ(VbeSetMode(m.mode), VbeDone);
        // A whole row copied as a DOS program must: the part before the boundary in one
        // bank, the rest in the next.
        std::vector<uint8_t> row(static_cast<size_t>(m.bytesPerLine));
        for (size_t i = 0; i < row.size(); i++) row[i] = static_cast<uint8_t>(i * 7 + 3);
        int32_t start = m.bankRow * m.bytesPerLine;
        int32_t first = 65536 - (start & 0xFFFF);
        ASSERT_EQ(VbeSetWindow(0, static_cast<uint16_t>(start >> 16)), VbeDone);
        VideoMemoryCopy(static_cast<uint16_t>(start & 0xFFFF), row.data(), static_cast<uint16_t>(first));
        ASSERT_EQ(VbeSetWindow(0, static_cast<uint16_t>((start >> 16) + 1)), VbeDone);
        VideoMemoryCopy(0, row.data() + first, static_cast<uint16_t>(m.bytesPerLine - first));
        for (int x = 0; x < m.width; x++) {
            uint32_t want = 0;
            for (int k = 0; k < m.bytesPerPixel; k++) want |= uint32_t{row[x * m.bytesPerPixel + k]} << (8 * k);
            if (m.bytesPerPixel == 2) want &= 0xFFFF;
            ASSERT_EQ(static_cast<uint32_t>(ScreenPixelIndex(x, m.bankRow)), want) << x;
        }
        // Byte by byte too, and the window past the memory reads FFh and takes nothing.
        ASSERT_EQ(VbeSetWindow(0, 63), VbeDone);
        VideoMemoryWrite(0xFFFF, 0x42);
        EXPECT_EQ(VideoMemoryRead(0xFFFF), 0x42) << "the last byte of 4 MB";
    }
    ResetMachine();
    UseSuperVga("512");
    ASSERT_EQ(VbeSetMode(0x103), VbeDone);
    ASSERT_EQ(VbeSetWindow(0, 7), VbeDone);
    VideoMemoryWrite(0x100, 0x42);
    EXPECT_EQ(VideoMemoryRead(0x100), 0x42);
    EXPECT_EQ(ScreenPixelIndex((7 * 65536 + 0x100) % 800, (7 * 65536 + 0x100) / 800), 0x42);
}

// Single pixels, rectangles, text and clearing take colour indices, which the direct-
// colour modes show in the colours their DAC registers hold.
TEST_F(VesaTest, PixelsTextAndClearingInEachPackedMode) {
    for (const PackedMode& m : packedModes) {
        SCOPED_TRACE("mode " + std::to_string(m.mode));
        ResetMachine();
        UseSuperVga(nullptr);
        ASSERT_NE(_setvideomode(static_cast<int16_t>(m.mode)), 0);
        // Pixels either side of the bank boundary, and off the screen.
        int boundaryX = ((65536 - (m.bankRow * m.bytesPerLine) % 65536) / m.bytesPerPixel);
        _setcolor(12);
        EXPECT_GE(_setpixel(static_cast<int16_t>(boundaryX), static_cast<int16_t>(m.bankRow)), 0);
        _setcolor(9);
        EXPECT_GE(_setpixel(static_cast<int16_t>(boundaryX - 1), static_cast<int16_t>(m.bankRow)), 0);
        EXPECT_EQ(_setpixel(static_cast<int16_t>(m.width), 0), -1);
        EXPECT_EQ(PixelThroughWindow(m, boundaryX, m.bankRow), IndexAsPixel(m, 12));
        EXPECT_EQ(PixelThroughWindow(m, boundaryX - 1, m.bankRow), IndexAsPixel(m, 9));
        EXPECT_EQ(PixelThroughWindow(m, boundaryX + 1, m.bankRow), 0u);
        _setcolor(14);
        ASSERT_EQ(_rectangle(_GFILLINTERIOR, 10, 20, 12, 21), 1);
        EXPECT_EQ(PixelThroughWindow(m, 12, 21), IndexAsPixel(m, 14));
        EXPECT_EQ(PixelThroughWindow(m, 13, 21), 0u);

        // Text in the library's colour on the cells' background of index 0; the cell
        // row that holds the bank's boundary.
        int cellRow = m.bankRow / 16;
        _settextcolor(15);
        _settextposition(static_cast<int16_t>(cellRow + 1), 3);
        _outtext("A");
        const uint8_t* glyph = FontGlyph('A');
        for (int line = 0; line < 16; line++) {
            for (int x = 0; x < 8; x++) {
                uint32_t want = (glyph[line] & (0x80 >> x)) ? IndexAsPixel(m, 15) : 0;
                ASSERT_EQ(static_cast<uint32_t>(ScreenPixelIndex(16 + x, cellRow * 16 + line)), want)
                    << x << "," << line;
            }
        }
        std::vector<uint32_t> screen(static_cast<size_t>(m.width) * m.height);
        RenderScreen(screen.data());
        for (int line = 0; line < 16; line++)
            for (int x = 0; x < 8; x++)
                if (glyph[line] & (0x80 >> x)) {
                    size_t at = static_cast<size_t>(cellRow * 16 + line) * m.width + 16 + x;
                    EXPECT_EQ(screen[at], 0xFFFFFFu) << "white";
                }

        // Clearing: every pixel becomes index 0, here blue 42.
        _setbkcolor(0x2A0000);
        _clearscreen(_GCLEARSCREEN);
        uint32_t blue = IndexAsPixel(m, 0);
        if (m.bytesPerPixel > 1) {
            EXPECT_NE(blue, 0u);
        }
        for (int y : {0, m.bankRow, m.height - 1})
            for (int x : {0, boundaryX, m.width - 1}) EXPECT_EQ(PixelThroughWindow(m, x, y), blue) << x << "," << y;
        RenderScreen(screen.data());
        EXPECT_EQ(screen.back(), ShownColour(m, blue));
        EXPECT_EQ(screen.front(), ShownColour(m, blue));
        EXPECT_EQ(screen.front() & 0xFFFFF0, 0x0000A0u) << "blue";
    }
}

// Filled rectangles and frames against a pixel model, over a screen that holds other
// pixels: odd edges, whole plane bytes, the far corner, in each kind of mode.
TEST_F(VesaTest, RectanglesFillExactlyTheirPixels) {
    struct Case { uint16_t mode; int bytesPerPixel; };
    std::mt19937 random(5);
    for (Case c : {Case{0x101, 1}, Case{0x104, 0}, Case{0x106, 0}, Case{0x114, 2}, Case{0x118, 3}}) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        ResetMachine();
        UseSuperVga(nullptr);
        ASSERT_NE(_setvideomode(static_cast<int16_t>(c.mode)), 0);
        videoconfig config;
        _getvideoconfig(&config);
        int width = config.numxpixels, height = config.numypixels;
        PackedMode m{c.mode, c.bytesPerPixel, width, height, 0, 0};
        uint32_t pen = c.bytesPerPixel == 0 ? 13 : IndexAsPixel(m, 13);
        struct Rect { int x1, y1, x2, y2; int16_t control; };
        const Rect rects[] = {{3, 5, 18, 9, _GFILLINTERIOR}, {8, 0, 22, 2, _GFILLINTERIOR},
                              {16, 12, 47, 14, _GFILLINTERIOR}, {width - 10, height - 3, width + 5, height + 5, _GFILLINTERIOR},
                              {30, 40, 61, 50, _GBORDER}};
        for (const Rect& r : rects) {
            SCOPED_TRACE(std::to_string(r.x1) + "," + std::to_string(r.y1));
            int x1 = std::max(0, r.x1 - 9), y1 = std::max(0, r.y1 - 2);
            int x2 = std::min(width - 1, r.x2 + 9), y2 = std::min(height - 1, r.y2 + 2);
            std::vector<int> before;
            for (int y = y1; y <= y2; y++) {
                for (int x = x1; x <= x2; x++) {
                    _setcolor(static_cast<int16_t>(random() % 16));
                    _setpixel(static_cast<int16_t>(x), static_cast<int16_t>(y));
                    before.push_back(ScreenPixelIndex(x, y));
                }
            }
            _setcolor(13);
            ASSERT_EQ(_rectangle(r.control, static_cast<int16_t>(r.x1), static_cast<int16_t>(r.y1),
                                 static_cast<int16_t>(r.x2), static_cast<int16_t>(r.y2)), 1);
            size_t i = 0;
            int wrong = 0;
            for (int y = y1; y <= y2; y++) {
                for (int x = x1; x <= x2; x++, i++) {
                    int inside = x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2;
                    int edge = x == r.x1 || x == r.x2 || y == r.y1 || y == r.y2;
                    int drawn = inside && (r.control == _GFILLINTERIOR || edge);
                    uint32_t want = drawn ? pen : static_cast<uint32_t>(before[i]);
                    if (static_cast<uint32_t>(ScreenPixelIndex(x, y)) != want && wrong++ < 3)
                        ADD_FAILURE() << "(" << x << ", " << y << ")";
                }
            }
        }
    }
}

// Text at the bottom scrolls the cell rows up, in a mode of more rows than fill it.
TEST_F(VesaTest, TextScrollsAtTheBottom) {
    for (uint16_t mode : {0x103, 0x114, 0x115, 0x102}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        ResetMachine();
        UseSuperVga(nullptr);
        ASSERT_NE(_setvideomode(static_cast<int16_t>(mode)), 0);
        videoconfig config;
        _getvideoconfig(&config);
        ASSERT_EQ(config.numtextrows, 37);
        _settextcolor(15);
        _settextposition(37, 1);
        _outtext("H\n");
        const uint8_t* glyph = FontGlyph('H');
        int white = ScreenPixelIndex(1, 35 * 16 + 3);   // a set pixel of the H, on row 36 now
        EXPECT_NE(white, 0);
        for (int line = 0; line < 16; line++)
            for (int x = 0; x < 8; x++) {
                int want = glyph[line] & (0x80 >> x) ? white : 0;
                ASSERT_EQ(ScreenPixelIndex(x, 35 * 16 + line), want) << x << "," << line;
                ASSERT_EQ(ScreenPixelIndex(x, 36 * 16 + line), 0) << "the last row blank";
            }
        // On a background of another colour the new row takes it too.
        _setbkcolor(0x2A0000);
        _clearscreen(_GCLEARSCREEN);
        int blue = ScreenPixelIndex(0, 0);
        _settextposition(37, 1);
        _outtext("H\n");
        for (int x : {0, 9, 799}) EXPECT_EQ(ScreenPixelIndex(x, 36 * 16 + 5), blue) << x;
    }
}

// The screenshot is the screen at the mode's size, pixel for pixel: 101h through the
// DAC and 118h as its memory holds it.
TEST_F(VesaTest, ScreenshotsAtTheModesSize) {
    std::mt19937 random(101);
    for (const PackedMode& m : {packedModes[0], packedModes[2]}) {
        SCOPED_TRACE("mode " + std::to_string(m.mode));
        ResetMachine();
        UseSuperVga(nullptr);
        ASSERT_NE(_setvideomode(static_cast<int16_t>(m.mode)), 0);
        std::vector<uint8_t> image = RandomRowImage(random, m, m.width, 1);
        for (int y = 0; y < m.height; y += 3) _putimage(0, static_cast<int16_t>(y), image.data(), _GPSET);
        std::string path = ScratchDir() + "/mode" + std::to_string(m.mode) + ".png";
        ASSERT_EQ(WriteScreenshot(path.c_str()), 1);
        Picture shot = ReadPng(path);
        ASSERT_EQ(shot.width, m.width);
        ASSERT_EQ(shot.height, m.height);
        int wrong = 0;
        for (int y = 0; y < m.height; y++) {
            for (int x = 0; x < m.width; x++) {
                uint32_t value = 0;
                if (y % 3 == 0)
                    for (int k = 0; k < m.bytesPerPixel; k++)
                        value |= uint32_t{image[4 + x * m.bytesPerPixel + k]} << (8 * k);
                if (shot.At(x, y) != ShownColour(m, value) && wrong++ < 3) ADD_FAILURE() << x << "," << y;
            }
        }
    }
}

// The 5-5-5 format: the spare top bit is not part of the colour.
TEST_F(VesaTest, FifteenBitPixelsShowTheirFiveBitFields) {
    UseSuperVga(nullptr);
    ASSERT_NE(_setvideomode(0x110), 0);
    // Pure red, green and blue at full level, and one with only the spare bit set.
    const uint16_t values[] = {0x7C00, 0x03E0, 0x001F, 0x8000};
    std::vector<uint8_t> image{64, 0, 1, 0};   // 4 pixels x 16 bits
    for (uint16_t v : values) {
        image.push_back(static_cast<uint8_t>(v));
        image.push_back(static_cast<uint8_t>(v >> 8));
    }
    _putimage(0, 0, image.data(), _GPSET);
    ASSERT_EQ(_grstatus(), 0);
    std::vector<uint32_t> screen(640 * 480);
    RenderScreen(screen.data());
    EXPECT_EQ(screen[0], 0xFF0000u);
    EXPECT_EQ(screen[1], 0x00FF00u);
    EXPECT_EQ(screen[2], 0x0000FFu);
    EXPECT_EQ(screen[3], 0x000000u);
    EXPECT_EQ(ScreenPixelIndex(3, 0), 0);
    _setcolor(15);
    _setpixel(4, 0);
    EXPECT_EQ(ScreenPixelIndex(4, 0), 0x7FFF) << "white";
}

}  // namespace

namespace {

// The viewer on a Super VGA shows what it shows on a VGA, screen for screen: the same
// modes chosen, the same pictures, through the function keys, the help screen (which on
// the Super VGA adds F8's line, its 24th text row) and a turned view (drawn pixel by
// pixel).
TEST(SuperVgaViewer, ShowsWhatTheVgaShows) {
    const std::string script = "shot + ] shot F6 shot F2 shot F5 shot F1 shot Esc shot Esc";
    std::vector<std::string> screens[2];
    const char* adapters[2] = {"vga", "svga"};
    for (int a = 0; a < 2; a++) {
        std::string dir = ScratchDir() + "/" + adapters[a];
        ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
        for (const char* sample : {"sample.gif", "sample-640x480-16.gif"}) {
            SCOPED_TRACE(std::string(adapters[a]) + " " + sample);
            std::vector<std::string> shots;
            std::string sampleDir = dir + "/" + sample;
            ASSERT_EQ(system(("mkdir -p " + sampleDir).c_str()), 0);
            ProcessResult run = RunProgram("viewer", {std::string(SOURCE_DIR) + "/samples/" + sample},
                                           {"DOSPC_KEYS=" + KeysWithShots(script, sampleDir, &shots),
                                            std::string("DOSPC_ADAPTER=") + adapters[a], "TMPDIR=" + dir});
            ASSERT_EQ(run.status, 1) << run.err;
            screens[a].insert(screens[a].end(), shots.begin(), shots.end());
        }
    }
    ASSERT_EQ(screens[0].size(), screens[1].size());
    for (size_t i = 0; i < screens[0].size(); i++) {
        SCOPED_TRACE(screens[1][i]);
        Picture vga = ReadPng(screens[0][i]), superVga = ReadPng(screens[1][i]);
        ASSERT_GT(vga.width, 0);
        if (i % 7 == 5) {   // the sixth of each sample's seven shots
            // The help screen: 16 pixel rows a text row; F8's line is the only change.
            ASSERT_EQ(vga.width, superVga.width);
            ASSERT_EQ(vga.height, superVga.height);
            bool f8Row = false;
            for (int y = 0; y < vga.height; y++)
                for (int x = 0; x < vga.width; x++) {
                    if (y / 16 == 23) f8Row = f8Row || vga.At(x, y) != superVga.At(x, y);
                    else ASSERT_EQ(vga.At(x, y), superVga.At(x, y)) << x << "," << y;
                }
            EXPECT_TRUE(f8Row);
            continue;
        }
        EXPECT_TRUE(vga == superVga);
    }
}

}  // namespace
