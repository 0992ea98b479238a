// The emulated adapter: modes per adapter, video memory through the registers, the
// image blit's layouts, colours and the DAC.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/bios.h"
#include "platform/frontend.h"
#include "platform/graph.h"
#include "platform/testing.h"
#include "tests/support.h"

namespace {

using VideoTest = MachineTest;

// Expected geometry for one mode. The colour count is 1 << bits in each row; textColumns is
// checked against the BIOS data byte 0x4A and is not width / 8 for mode 8, where 720 pixels still
// report 80.
struct ModeCase {
    int16_t mode;
    int16_t width, height, colours, bits, textColumns;
};
const ModeCase modeCases[] = {
    {6, 640, 200, 2, 1, 80},    {8, 720, 348, 2, 1, 80},    {13, 320, 200, 16, 4, 40},
    {14, 640, 200, 16, 4, 80},  {15, 640, 350, 4, 2, 80},   {16, 640, 350, 16, 4, 80},
    {17, 640, 480, 2, 1, 80},   {18, 640, 480, 16, 4, 80},  {19, 320, 200, 256, 8, 40},
};

struct AdapterCase {
    const char* name;
    int16_t memoryKb;
    // Modes that must succeed on this adapter. A mode in modeCases but missing here must be
    // refused, so a new row there needs a decision for every adapter.
    std::vector<int16_t> accepted;
};
const AdapterCase adapterCases[] = {
    {"vga", 256, {6, 13, 14, 16, 17, 18, 19}},
    {"ega", 128, {6, 13, 14, 16}},
    {"ega-mono", 128, {15}},
    {"mcga", 64, {6, 17, 19}},
    {"cga", 16, {6}},
    {"hercules", 64, {8}},
    {"svga", 4096, {6, 13, 14, 16, 17, 18, 19}},   // and its own modes, tested with its BIOS
};

// Tries the full product of adapters and modes, so refusals are tested as strictly as acceptances.
// An accepted mode is left through _DEFAULTMODE at the end of its turn, because the next refused
// mode is expected to find mode 3 still active.
TEST_F(VideoTest, EachAdapterAcceptsItsModesWithTheirGeometry) {
    for (const AdapterCase& adapter : adapterCases) {
        PlatformConfigureForTest("ADAPTER", adapter.name);
        for (const ModeCase& mode : modeCases) {
            SCOPED_TRACE(std::string(adapter.name) + " mode " + std::to_string(mode.mode));
            bool wanted = std::find(adapter.accepted.begin(), adapter.accepted.end(), mode.mode) !=
                          adapter.accepted.end();
            ASSERT_EQ(_setvideomode(mode.mode) != 0, wanted);
            if (!wanted) {
                EXPECT_EQ(VideoGetMode(), 3) << "a refused mode leaves the text mode";
                continue;
            }
            videoconfig config;
            _getvideoconfig(&config);
            EXPECT_EQ(config.numxpixels, mode.width);
            EXPECT_EQ(config.numypixels, mode.height);
            EXPECT_EQ(config.numcolors, mode.colours);
            EXPECT_EQ(config.bitsperpixel, mode.bits);
            EXPECT_EQ(config.mode, mode.mode);
            EXPECT_EQ(config.memory, adapter.memoryKb);
            EXPECT_EQ(BiosDataByte(0x4A), mode.textColumns);
            EXPECT_EQ(VideoGetMode(), mode.mode);
            EXPECT_NE(_setvideomode(_DEFAULTMODE), 0);
            EXPECT_EQ(VideoGetMode(), 3);
            EXPECT_EQ(BiosDataByte(0x4A), 80);
        }
    }
}

// Text in a graphics mode: every pixel of a cell is the glyph's, in the text colour on
// colour 0, and the pixels around the cell keep what they were.
TEST_F(VideoTest, TextCellsInGraphicsModesAreTheGlyphsPixels) {
    // The screen is first filled with the highest colour, so both the cell's colour 0 background
    // and any stray write outside the cells would show against it.
    for (const ModeCase& c : modeCases) {
        SCOPED_TRACE(c.mode);
        PlatformConfigureForTest("ADAPTER", c.mode == 8 ? "hercules" : c.mode == 15 ? "ega-mono" : "vga");
        ASSERT_NE(_setvideomode(c.mode), 0);
        // Highest colour index of the mode: 1 for one bit, 3 for two, 15 for four, 255 for eight.
        int mask = (1 << c.bits) - 1;
        _setcolor(static_cast<int16_t>(mask));
        _rectangle(_GFILLINTERIOR, 0, 0, static_cast<int16_t>(c.width - 1), static_cast<int16_t>(c.height - 1));
        // Picks a text colour with mixed plane bits that differs from the fill where the depth
        // allows: 0x5A gives 2 with two bits, 10 with four and 90 with eight. With one bit only 1
        // is left, which equals the fill, so there the zero pixels carry the test.
        int16_t colour = static_cast<int16_t>(c.bits == 1 ? 1 : 0x5A & mask ? 0x5A & mask : 1);
        _settextcolor(colour);
        // Row and column count from 1, so the text starts at pixel x = (3 - 1) * 8 = 16 and y =
        // one cell height.
        _settextposition(2, 3);
        _outtext("Ag");
        // The 200-line modes use 8-line cells, the 480-line modes 16, and the 350-line modes and
        // mode 8 use 14.
        int cellHeight = c.mode == 19 || c.mode == 13 || c.mode == 14 || c.mode == 6 ? 8 : c.mode == 17 || c.mode == 18 ? 16 : 14;
        for (int cell = 0; cell < 2; ++cell) {
            const uint8_t* glyph = FontGlyph(static_cast<uint8_t>("Ag"[cell]));
            for (int line = 0; line < cellHeight; ++line) {
                uint8_t bits = cellHeight == 16 ? glyph[line] : cellHeight == 14 ? glyph[line + 1]
                                                                           : glyph[2 * line] | glyph[2 * line + 1];
                for (int x = 0; x < 8; ++x) {
                    int want = bits & (0x80 >> x) ? colour & mask : 0;
                    ASSERT_EQ(ScreenPixelIndex((2 + cell) * 8 + x, cellHeight + line), want)
                        << "cell " << cell << ", line " << line << ", x " << x;
                }
            }
        }
        // The two cells cover x 16 to 31 and y from cellHeight to 2 * cellHeight - 1; these four
        // probes sit one pixel outside that box.
        EXPECT_EQ(ScreenPixelIndex(15, cellHeight), mask) << "left of the text";
        EXPECT_EQ(ScreenPixelIndex(32, cellHeight), mask) << "right of the text";
        EXPECT_EQ(ScreenPixelIndex(16, cellHeight - 1), mask) << "above the text";
        EXPECT_EQ(ScreenPixelIndex(16, 2 * cellHeight), mask) << "below the text";
    }
}

// The ega adapter alone would report 128 KB, so 64 can only come from the setting.
TEST_F(VideoTest, VideoMemorySettingOverridesTheAdapters) {
    PlatformConfigureForTest("ADAPTER", "ega");
    PlatformConfigureForTest("VIDEO_KB", "64");
    ASSERT_NE(_setvideomode(14), 0);
    videoconfig config;
    EXPECT_EQ(_getvideoconfig(&config)->memory, 64);
}

TEST_F(VideoTest, StartsInTextModeAndModeSetClearsAndRestoresRegisters) {
    EXPECT_EQ(VideoGetMode(), 3);
    ASSERT_NE(_setvideomode(18), 0);
    _setcolor(9);
    _setpixel(5, 5);
    // Leaves the map mask on plane 0 and the bit mask on the low four bits. If either outlived the
    // mode set, the byte written at the end could not turn all eight pixels into colour 15.
    PortWrite(0x3C4, 2);
    PortWrite(0x3C5, 0x01);
    PortWrite(0x3CE, 8);
    PortWrite(0x3CF, 0x0F);
    VideoLoadDacBlock(3, 1, std::vector<uint8_t>{1, 2, 3}.data());
    VideoSetMode(18);
    EXPECT_EQ(ScreenPixelIndex(5, 5), 0);
    // DacColour packs red, green, blue from the high byte down, so this is green 42 and blue 42 in
    // place of the 1, 2, 3 loaded above.
    EXPECT_EQ(DacColour(3), 0x002A2Au) << "the mode's own cyan again";
    // Map mask 0Fh and bit mask FFh: a whole byte lands in all four planes.
    VideoMemoryRead(0);
    VideoMemoryWrite(0, 0xFF);
    for (int x = 0; x < 8; x++) EXPECT_EQ(ScreenPixelIndex(x, 0), 15);
}

// Pixels drawn in a VGA mode are gone at the next mode set whatever comes between: the
// text mode, a Super VGA mode, a machine reset, or mode 19's linear memory.
TEST_F(VideoTest, PixelsAreClearedByTheNextModeSetWhateverCameBetween) {
    // A negative between stands for a machine reset, done by configuring the adapter again; other
    // values are modes to set.
    struct Case { const char* what; int16_t drawnIn; int between; };
    const Case cases[] = {
        {"the text mode", 18, 3}, {"a Super VGA mode", 18, 0x101}, {"a machine reset", 18, -1}, {"mode 19", 19, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlatformConfigureForTest("ADAPTER", "svga");
        ASSERT_NE(_setvideomode(c.drawnIn), 0);
        _setcolor(9);
        _setpixel(300, 190);
        // Proves the pixel was really drawn; without this the final check for 0 would pass even if
        // drawing did nothing. The point (300, 190) lies inside both 640 x 480 and 320 x 200.
        ASSERT_EQ(ScreenPixelIndex(300, 190), 9);
        if (c.between < 0) PlatformConfigureForTest("ADAPTER", "svga");
        else ASSERT_NE(_setvideomode(static_cast<int16_t>(c.between)), 0);
        ASSERT_NE(_setvideomode(c.drawnIn), 0);
        EXPECT_EQ(ScreenPixelIndex(300, 190), 0);
    }
}

// The plane write of one pixel: bit mask, latch read, clear, map mask, set, restore.
void PlaneWrite(int x, int y, uint8_t colour) {
    // The text column count doubles as bytes per row, which holds for the planar modes used here:
    // 40 in mode 13, 80 in the others. Pixel (10, 7) in mode 13 is at 40 * 7 + 1 = 281.
    uint16_t address = static_cast<uint16_t>(BiosDataByte(0x4A) * y + x / 8);
    PortWrite(0x3CE, 8);
    // The leftmost pixel is the high bit: x = 10 gives 0x80 >> 2 = 0x20.
    PortWrite(0x3CF, static_cast<uint8_t>(0x80 >> (x & 7)));
    // The value read is unused; the read loads the four plane latches. Bits outside the bit mask
    // are written back from them, so without this step the seven neighbours would take whatever
    // was latched before.
    VideoMemoryRead(address);
    // Needs the map mask at 0Fh so that the pixel is cleared in all four planes; the second write
    // only sets bits and cannot remove old ones.
    VideoMemoryWrite(address, 0);
    PortWrite(0x3C4, 2);
    // The colour itself serves as the map mask: 0x05 enables planes 0 and 2, and writing FFh then
    // sets the pixel in just those two.
    PortWrite(0x3C5, colour);
    VideoMemoryWrite(address, 0xFF);
    // Puts back all planes and all bits. The clearing write of the next call relies on this map
    // mask.
    PortWrite(0x3C4, 2);
    PortWrite(0x3C5, 0x0F);
    PortWrite(0x3CE, 8);
    PortWrite(0x3CF, 0xFF);
}

TEST_F(VideoTest, PlaneWriteThroughTheRegistersLandsExactlyOnePixel) {
    for (int16_t mode : {13, 14, 16, 18}) {
        SCOPED_TRACE(mode);
        ASSERT_NE(_setvideomode(mode), 0);
        // Neighbours with every plane bit in use, so that a lost latch shows.
        for (int x = 0; x < 16; x++) {
            _setcolor(static_cast<int16_t>(x));
            _setpixel(static_cast<int16_t>(x), 7);
        }
        // Pixel 10 held colour 10, binary 1010, and gets 5, binary 0101, so each plane has to
        // change: two are cleared and two set.
        PlaneWrite(10, 7, 0x05);
        for (int x = 0; x < 16; x++) EXPECT_EQ(ScreenPixelIndex(x, 7), x == 10 ? 5 : x) << "x " << x;
        EXPECT_EQ(ScreenPixelIndex(10, 6), 0);
        EXPECT_EQ(ScreenPixelIndex(10, 8), 0);
        PlaneWrite(3, 7, 0x0A);
        EXPECT_EQ(ScreenPixelIndex(3, 7), 10);
        EXPECT_EQ(ScreenPixelIndex(2, 7), 2);
    }
}

// In this mode an address is simply 320 * y + x with one byte per pixel, so 321 is the pixel (1,
// 1).
TEST_F(VideoTest, Mode19IsLinearMemory) {
    ASSERT_NE(_setvideomode(19), 0);
    uint8_t row[320];
    // The cast wraps at 256, so pixel 255 holds 255 and pixel 319 holds 63.
    for (int i = 0; i < 320; i++) row[i] = static_cast<uint8_t>(i);
    VideoMemoryCopy(320 * 199, row, 320);
    VideoMemoryWrite(321, 77);
    EXPECT_EQ(ScreenPixelIndex(0, 199), 0);
    EXPECT_EQ(ScreenPixelIndex(255, 199), 255);
    EXPECT_EQ(ScreenPixelIndex(319, 199), 319 & 0xFF);
    EXPECT_EQ(ScreenPixelIndex(1, 1), 77);
    EXPECT_EQ(VideoMemoryRead(321), 77);
}

// A row image: width field, height, data.
std::vector<uint8_t> Image(uint16_t widthField, uint16_t height, const std::vector<uint8_t>& data) {
    // The header takes four bytes. The data length is not compared with the width and height, so
    // the caller must pass whole rows for the layout of its mode.
    std::vector<uint8_t> image(4 + data.size());
    // Both header fields are little-endian: a width field of 24 and height 1 become the bytes 24,
    // 0, 1, 0.
    image[0] = static_cast<uint8_t>(widthField);
    image[1] = static_cast<uint8_t>(widthField >> 8);
    image[2] = static_cast<uint8_t>(height);
    image[3] = static_cast<uint8_t>(height >> 8);
    std::copy(data.begin(), data.end(), image.begin() + 4);
    return image;
}

TEST_F(VideoTest, PutImageReadsEachLayout) {
    struct Case {
        int16_t mode;
        std::vector<uint8_t> image;
        // Its length is also the expected drawn width, since the pixel just after it is checked to
        // be 0.
        std::vector<int> pixels;   // the row as drawn at (8, 3)
    };
    // In the planar images a row holds all bytes of plane 0, then plane 1 and so on. In 81h, 41h,
    // 21h, 11h the high bits fall to pixels 0 to 3 in turn, giving 1, 2, 4, 8, and the shared
    // lowest bit makes pixel 7 colour 15. The width field counts pixels, except in mode 19, where
    // it counts bits.
    const Case cases[] = {
        // 1 bit: 10 pixels MSB first, two bytes.
        {6, Image(10, 1, {0x81, 0x40}), {1, 0, 0, 0, 0, 0, 0, 1, 0, 1}},
        {17, Image(10, 1, {0x81, 0x40}), {1, 0, 0, 0, 0, 0, 0, 1, 0, 1}},
        {8, Image(3, 1, {0xA0}), {1, 0, 1}},
        // four planes of one byte each: pixels 1, 2, 4, 8, 0, 0, 0, 15.
        {18, Image(8, 1, {0x81, 0x41, 0x21, 0x11}), {1, 2, 4, 8, 0, 0, 0, 15}},
        {13, Image(8, 1, {0x81, 0x41, 0x21, 0x11}), {1, 2, 4, 8, 0, 0, 0, 15}},
        // 9 pixels: two bytes per plane row; pixel 8 is 9 (planes 0 and 3).
        {14, Image(9, 1, {0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}), {0, 0, 0, 0, 0, 0, 0, 0, 9}},
        // two planes: pixels 1, 2, 3, 0.
        {15, Image(4, 1, {0xA0, 0x60}), {1, 2, 3, 0}},
        // bytes: width field 3 x 8.
        {19, Image(24, 1, {200, 7, 255}), {200, 7, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Mode 8 is accepted only by hercules and mode 15 only by ega-mono; the vga takes the
        // remaining modes of the table.
        PlatformConfigureForTest("ADAPTER", c.mode == 8 ? "hercules" : c.mode == 15 ? "ega-mono" : "vga");
        ASSERT_NE(_setvideomode(c.mode), 0);
        _putimage(8, 3, c.image.data(), _GPSET);
        EXPECT_EQ(_grstatus(), 0);
        for (size_t i = 0; i < c.pixels.size(); i++) EXPECT_EQ(ScreenPixelIndex(8 + int(i), 3), c.pixels[i]) << i;
        EXPECT_EQ(ScreenPixelIndex(8 + int(c.pixels.size()), 3), 0) << "nothing past the width";
        EXPECT_EQ(ScreenPixelIndex(7, 3), 0);
    }
}

TEST_F(VideoTest, PutImageOfSeveralRowsAndReplacingTheScreen) {
    ASSERT_NE(_setvideomode(18), 0);
    // A background of 15 has every plane set, so a 0 in the image shows only if _GPSET replaces
    // the old pixel rather than merging with it.
    _setcolor(15);
    _rectangle(_GFILLINTERIOR, 0, 0, 20, 20);
    // 2 x 2: rows (3, 0) and (0, 12).
    std::vector<uint8_t> image = Image(2, 2, {0xC0, 0x80, 0x00, 0x00, 0x00, 0x00, 0x40, 0x40});
    // The first row's plane bytes C0, 80, 00, 00 put pixel 0 in planes 0 and 1, so 3, and pixel 1
    // in plane 0 alone, so 1. The second row has only bit 6 in planes 2 and 3, giving 0 and 12.
    _putimage(1, 1, image.data(), _GPSET);
    EXPECT_EQ(ScreenPixelIndex(1, 1), 3);
    EXPECT_EQ(ScreenPixelIndex(2, 1), 1);
    EXPECT_EQ(ScreenPixelIndex(1, 2), 0);
    EXPECT_EQ(ScreenPixelIndex(2, 2), 12);
    EXPECT_EQ(ScreenPixelIndex(3, 1), 15);
}

TEST_F(VideoTest, PutImageNotWhollyOnScreenIsNotDrawn) {
    ASSERT_NE(_setvideomode(19), 0);
    // Mode 19's width field is in bits, so 4 * 8 describes four pixels.
    std::vector<uint8_t> image = Image(4 * 8, 1, {1, 2, 3, 4});
    // One position past each edge: at x = 317 the image would need column 320, and y = 200 is the
    // first row below the screen.
    for (auto [x, y] : {std::pair{317, 0}, std::pair{0, 200}, std::pair{-1, 0}, std::pair{0, -1}}) {
        _putimage(static_cast<int16_t>(x), static_cast<int16_t>(y), image.data(), _GPSET);
        EXPECT_LT(_grstatus(), 0) << x << "," << y;
    }
    // Columns 317 to 319 would have fitted, yet stay 0: an image that overhangs is rejected whole,
    // not clipped as a rectangle is.
    EXPECT_EQ(ScreenPixelIndex(317, 0), 0);
    EXPECT_EQ(ScreenPixelIndex(319, 0), 0);
    // The last position that fits, 316 + 4 = 320, puts the image's fourth byte in the bottom right
    // corner.
    _putimage(316, 199, image.data(), _GPSET);
    EXPECT_EQ(_grstatus(), 0);
    EXPECT_EQ(ScreenPixelIndex(319, 199), 4);
}

TEST_F(VideoTest, PixelsAndRectanglesClipToTheScreen) {
    ASSERT_NE(_setvideomode(13), 0);
    _setcolor(6);
    // A point off the screen returns -1, which cannot be confused with a previous colour index.
    EXPECT_EQ(_setpixel(320, 0), -1);
    EXPECT_EQ(_setpixel(-1, 5), -1);
    // Only the part from (310, 190) to (319, 199) is visible and must still be filled.
    _rectangle(_GFILLINTERIOR, 310, 190, 330, 210);
    EXPECT_EQ(ScreenPixelIndex(310, 190), 6);
    EXPECT_EQ(ScreenPixelIndex(319, 199), 6);
    EXPECT_EQ(ScreenPixelIndex(309, 199), 0);
    // Corners are included: 17 x 9 pixels.
    _setcolor(2);
    _rectangle(_GFILLINTERIOR, 16, 0, 32, 8);
    EXPECT_EQ(ScreenPixelIndex(32, 8), 2);
    EXPECT_EQ(ScreenPixelIndex(33, 8), 0);
    EXPECT_EQ(ScreenPixelIndex(32, 9), 0);
}

// The strict modes refuse a component above 63 and keep the old colour; the others cut it down to
// 63 and go on.
TEST_F(VideoTest, RemappingFailsInModes17To19AndClampsElsewhere) {
    struct Case { int16_t mode; int strict; };
    for (Case c : {Case{13, 0}, Case{14, 0}, Case{16, 0}, Case{6, 0}, Case{17, 1}, Case{18, 1}, Case{19, 1}}) {
        SCOPED_TRACE(c.mode);
        ASSERT_NE(_setvideomode(c.mode), 0);
        // Colour 1 starts as white in the two-colour modes and as blue 42 in the rest. The call
        // returns the colour it replaces.
        EXPECT_EQ(_remappalette(1, 0x030201), c.mode == 6 || c.mode == 17 ? 0x3F3F3F : 0x2A0000)
            << "the previous colour, 0x00BBGGRR";
        // The byte order turns round between the two interfaces: the remap value 0x030201 is blue
        // 3, green 2, red 1, while DacColour puts red highest.
        EXPECT_EQ(DacColour(1), 0x010203u);
        int32_t result = _remappalette(1, 0x4B0540);   // blue 75, green 5, red 64
        if (c.strict) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(DacColour(1), 0x010203u) << "unchanged";
        } else {
            EXPECT_EQ(result, 0x030201);
            // Red 64 and blue 75 both become 63, green 5 stays.
            EXPECT_EQ(DacColour(1), 0x3F053Fu);
        }
    }
}

TEST_F(VideoTest, RemapAllIsAllOrNothingInModes17To19) {
    int32_t table[16];
    // Entry i has red i, green i and blue 2i, so entry 1 is 0x020101 here and reads back from
    // DacColour as 0x010102.
    for (int i = 0; i < 16; i++) table[i] = i | (i << 8) | (2 * i) << 16;
    table[15] = 64;   // red 64
    ASSERT_NE(_setvideomode(18), 0);
    // Mode 18 uses all 16 entries, so the bad last one makes the call return 0 and even the valid
    // entry 1 is not applied.
    EXPECT_EQ(_remapallpalette(table), 0);
    EXPECT_EQ(DacColour(1), 0x00002Au) << "nothing changed";
    ASSERT_NE(_setvideomode(13), 0);
    EXPECT_NE(_remapallpalette(table), 0);
    EXPECT_EQ(DacColour(1), 0x010102u);
    EXPECT_EQ(DacColour(15), 0x3F0000u);
    // Two colours read two entries: entry 15 does not matter in mode 17.
    ASSERT_NE(_setvideomode(17), 0);
    EXPECT_NE(_remapallpalette(table), 0);
    EXPECT_EQ(DacColour(1), 0x010102u);
    // Entry 2 of the table would have given 0x020204, so the default green shows that loading
    // stopped after two entries.
    EXPECT_EQ(DacColour(2), 0x2A00u) << "the default set behind the mode's two colours";
}

TEST_F(VideoTest, AdaptersWithoutDacIgnoreTheBiosAndRoundRemaps) {
    PlatformConfigureForTest("ADAPTER", "ega");
    ASSERT_NE(_setvideomode(13), 0);
    uint8_t rgb[3] = {10, 20, 30};
    VideoLoadDacBlock(0, 1, rgb);
    VideoSetColourRegister(1, 0xFF, 0xFF, 0xFF);
    // Registers 0 and 1 still show the mode's default black and blue, so neither BIOS call had an
    // effect.
    EXPECT_EQ(DacColour(0), 0u);
    EXPECT_EQ(DacColour(1), 0x2Au);
    // Red 11, green 32 and blue 53 lie just above the midpoints between levels, so they round up
    // to 21, 42 and 63; truncation would give 0, 21 and 42.
    _remappalette(2, 11 | 32 << 8 | 53 << 16);
    EXPECT_EQ(DacColour(2), 0x152A3Fu) << "the EGA's levels 0, 21, 42, 63";
    PlatformConfigureForTest("ADAPTER", "cga");
    ASSERT_NE(_setvideomode(6), 0);
    // Red and green of 10 are too weak and leave colour 1 black, while 48 in all three components
    // below turns it full white.
    _remappalette(1, 0x000A0A);
    EXPECT_EQ(DacColour(1), 0u);
    _remappalette(1, 0x303030);
    EXPECT_EQ(DacColour(1), 0x3F3F3Fu);
}

TEST_F(VideoTest, DacBiosCallsTakeSixBitsAndLeaveOtherRegisters) {
    ASSERT_NE(_setvideomode(19), 0);
    uint32_t before16 = DacColour(16);
    // The second triple has bits above the low six: 7Fh keeps 3Fh, 40h becomes 0 and FFh becomes
    // 3Fh. The values are masked, not clamped, or 40h would read as 63.
    uint8_t block[6] = {1, 2, 3, 0x7F, 0x40, 0xFF};
    VideoLoadDacBlock(14, 2, block);
    EXPECT_EQ(DacColour(14), 0x010203u);
    EXPECT_EQ(DacColour(15), 0x3F003Fu);
    EXPECT_EQ(DacColour(16), before16);
    VideoSetColourRegister(1, 0xFF, 0xFF, 0xFF);
    EXPECT_EQ(DacColour(1), 0x3F3F3Fu);

    // Reading gives the registers as they are now; nothing past register 255 is touched.
    uint8_t read[3 * 4];
    // AAh is above 63, so it cannot be mistaken for a colour component that was read.
    memset(read, 0xAA, sizeof read);
    VideoReadDacBlock(14, 2, read);
    EXPECT_EQ(std::vector<uint8_t>(read, read + 6), (std::vector<uint8_t>{1, 2, 3, 0x3F, 0, 0x3F}));
    EXPECT_EQ(read[6], 0xAA);
    memset(read, 0xAA, sizeof read);
    // Four registers are asked for but only 254 and 255 exist, so six bytes are filled and the
    // buffer from read[6] on must stay untouched.
    VideoReadDacBlock(254, 4, read);
    EXPECT_EQ(read[6], 0xAA) << "register 256 does not exist";
}

// An adapter without a DAC answers with the colours its palette shows.
TEST_F(VideoTest, ColoursAreReadBackOnEveryAdapter) {
    PlatformConfigureForTest("ADAPTER", "ega");
    ASSERT_NE(_setvideomode(13), 0);
    _remappalette(2, 11 | 32 << 8 | 53 << 16);
    uint8_t rgb[9];
    VideoReadDacBlock(1, 3, rgb);
    // Register 2 comes back as the rounded 21, 42, 63, not the 11, 32, 53 requested; registers 1
    // and 3 beside it are the default blue and cyan.
    EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 9), (std::vector<uint8_t>{0, 0, 42, 21, 42, 63, 0, 42, 42}));
}

// Samples the table at its seams: the brown exception at 6, the end of the grey ramp at 31, the
// start of the hues at 32, the next darker group 72 entries later at 104, the last hue at 247 and
// the black tail from 248.
TEST_F(VideoTest, ModesLoadTheirDefaultColours) {
    ASSERT_NE(_setvideomode(19), 0);
    EXPECT_EQ(DacColour(6), 0x2A1500u);
    EXPECT_EQ(DacColour(31), 0x3F3F3Fu);
    EXPECT_EQ(DacColour(32), 0x00003Fu);
    EXPECT_EQ(DacColour(40), 0x3F0000u);
    EXPECT_EQ(DacColour(104), 0x00001Cu);
    EXPECT_EQ(DacColour(247), 0x0B0C10u);
    EXPECT_EQ(DacColour(248), 0u);
    ASSERT_NE(_setvideomode(6), 0);
    EXPECT_EQ(DacColour(1), 0x3F3F3Fu);
    PlatformConfigureForTest("ADAPTER", "ega-mono");
    ASSERT_NE(_setvideomode(15), 0);
    // Mode 15's shades are greys with equal components: index 1 is the dim 21 and index 3 the full
    // 63.
    EXPECT_EQ(DacColour(1), 0x151515u);
    EXPECT_EQ(DacColour(3), 0x3F3F3Fu);
}

}  // namespace
