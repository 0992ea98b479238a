// Help text, palette swatches and the colour keys: the fixed help lines, and runs of
// the viewer with key scripts whose screenshots are checked pixel by pixel.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "load/load.h"
#include "image/video_mode.h"
#include "platform/bios.h"
#include "platform/frontend.h"
#include "platform/graph.h"
#include "platform/testing.h"
#include "shell/commands.h"
#include "shell/screens.h"
#include "tests/image/colour_images.h"
#include "tests/support.h"
#include "view/colour_offsets.h"

// Checks what the viewer displays at three levels: the help lines in this process, whole viewer
// runs through their screenshots, and the colour arithmetic by direct calls. In the runs, a key
// script goes through RunWithKeys, which gives back the exit status and the shots in order.
// ExpectPicture then works out each pixel again from the function that generated the image and a
// function from index to colour, while HelpPixel redraws the help window from the font and the
// help lines. The direct calls work on global palette, offset and depth variables, so their
// fixture sets up the mode, depths and palette before each test.
extern const uint8_t font8x16[256 * 16];

namespace {

using namespace colourtest;

// The mode lines name the screen each function key really sets: F5 is 640 x 200.
TEST(HelpLines, ModeLinesNameTheModeTheirKeySets) {
    ResetMachine();
    for (uint8_t scan = 0x3C; scan <= 0x41; ++scan) {
        int16_t mode = ModeOfCommand(ScanCommand(scan, 0));
        // The mode has to be set first, because _getvideoconfig describes the mode in force.
        ASSERT_NE(_setvideomode(mode), 0) << "mode " << mode;
        videoconfig config{};
        _getvideoconfig(&config);
        char want[96];
        // The colour count is padded to three places, so 2, 16 and 256 line up in the window.
        snprintf(want, sizeof want, "F%d                          Switch mode to %d x %d, %3d colors",
                 scan - 0x3A, config.numxpixels, config.numypixels, config.numcolors);
        EXPECT_STREQ(helpLines[scan - 0x3B], want);
    }
}

TEST(HelpLines, AreTheFixedTextsWithTheirKeyColumn) {
    // Lengths include the trailing spaces some lines end in.
    const size_t lengths[21] = {48, 64, 64, 64, 64, 64, 64, 60, 41, 10, 37, 4, 38, 60, 43, 66, 59, 64, 44, 65, 33};
    for (int i = 0; i < 21; ++i) EXPECT_EQ(strlen(helpLines[i]), lengths[i]) << "line " << i;
    EXPECT_STREQ(helpLines[0], "F1                          Display this window ");
    EXPECT_STREQ(helpLines[4], "F5                          Switch mode to 640 x 200,  16 colors");
    EXPECT_STREQ(helpLines[6], "F7                          Switch mode to 320 x 200, 256 colors");
    // In the PC character set these bytes are the arrows up, down, left and right, the order the
    // description names them in. 0x1B comes before 0x1A because left is the higher code.
    EXPECT_STREQ(helpLines[7], "\x18 \x19 \x1B \x1A                     Scroll up, down, left, or right ");
    EXPECT_STREQ(helpLines[9], "Shift+Tab,");
    EXPECT_STREQ(helpLines[11], "Tab,");
    EXPECT_STREQ(helpLines[18], "                            render the image");
    EXPECT_STREQ(helpLines[20], "ESC                         Quit ");
    EXPECT_STREQ(diffusionHelpLine, "D                           Error diffusion on or off");
    // Every description starts in the 29th character, after spaces.
    for (int i = 0; i < 21; ++i) {
        if (lengths[i] <= 28) continue;
        EXPECT_NE(helpLines[i][28], ' ') << "line " << i;
        EXPECT_EQ(helpLines[i][27], ' ') << "line " << i;
    }
}

// --- Runs of the viewer --------------------------------------------------------------

struct ViewerRun {
    ProcessResult result;
    // One entry for each "shot" in the script, in script order.
    std::vector<Shot> shots;
};

// Runs the viewer on an image with a key script in which "shot" stands for a fresh
// screenshot; the shots come back in order.
ViewerRun RunWithKeys(const std::string& image, const std::string& script) {
    // One folder takes the screenshots and also serves as the viewer's temporary directory, so
    // separate runs do not share files.
    std::string dir = ScratchDir();
    std::vector<std::string> paths;
    std::string keys = KeysWithShots(script, dir, &paths);
    ViewerRun run;
    run.result = RunProgram("viewer", {image}, {"DOSPC_KEYS=" + keys, "TMPDIR=" + dir});
    for (const std::string& path : paths) {
        run.shots.push_back(ReadShot(path));
        // An ASSERT cannot be used in a function that returns a value. A missing shot, seen as
        // width 0, is therefore only recorded here, and the tests stop at their own checks of
        // size.
        EXPECT_GT(run.shots.back().width, 0) << "no screenshot " << path;
    }
    return run;
}

// Checks the w x h picture at the top left against the colour its index shows.
void ExpectPicture(const Shot& shot, int w, int h, const std::function<uint8_t(int, int)>& pixel,
                   const std::function<uint32_t(uint8_t)>& shown, const std::string& what) {
    // The size comes first, so that no pixel outside the shot is read below.
    ASSERT_GE(shot.width, w) << what;
    ASSERT_GE(shot.height, h) << what;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // ASSERT leaves this function at the first wrong pixel, so a bad picture gives one
            // message instead of thousands. The calling test still goes on to its next check.
            ASSERT_EQ(shot.At(x, y), shown(pixel(x, y))) << what << ": pixel (" << x << ", " << y
                                                         << "), index " << int(pixel(x, y));
        }
    }
}

// Neighbours differ by 3 or 4 along a row and by 7 down a column, so a picture shifted by one
// pixel does not match. For example, (15, 0) has index 45 and (16, 0) has 48 + 1 = 49.
uint8_t Diagonal(int x, int y) { return static_cast<uint8_t>((x * 3 + y * 7 + x / 16) % 256); }
// Squares of 4 x 4 pixels whose index stays within 0 to 15, as a 4-bit image needs.
uint8_t Blocks(int x, int y) { return static_cast<uint8_t>((x / 4 + y / 4) % 16); }

std::vector<PaletteEntry> RainbowPalette() {
    std::vector<PaletteEntry> colours(256);
    for (int i = 0; i < 256; ++i) {
        // Components stay within the 0 to 63 of the VGA palette. No two entries are equal: red
        // repeats only after 64 entries, and by then blue is 16 lower. Entries 0 and 64 both have
        // red 3, but blue 63 and 47.
        colours[i] = PaletteEntry{static_cast<uint8_t>((i * 5 + 3) % 64), static_cast<uint8_t>((i * 11 + 7) % 64),
                                  static_cast<uint8_t>(63 - i / 4)};
    }
    return colours;
}

// Sixteen colours with room for +30 in red and -10 in each component.
std::vector<PaletteEntry> SixteenColours() {
    std::vector<PaletteEntry> colours(16);
    for (int i = 0; i < 16; ++i) {
        // Red runs from 10 to 25, green from 12 to 42 and blue from 50 down to 20. Red + 30 thus
        // reaches 55 at most, and red - 10 gives 0 at least, so no case is held at a limit.
        colours[i] = PaletteEntry{static_cast<uint8_t>(10 + i), static_cast<uint8_t>(12 + 2 * i),
                                  static_cast<uint8_t>(50 - 2 * i)};
    }
    return colours;
}

const std::string loadError = "\r\nError loading image!!";

TEST(ColourScreens, DeepPictureInSixteenColoursAndAfterF3InTwo) {
    std::vector<PaletteEntry> colours = RainbowPalette();
    // The picture is too large for the 320 x 200 screen with 256 colours, so it opens in 640 x 480
    // with 16.
    std::string image = WriteScratchFile("rainbow.bmp", Bmp(8, 400, 300, colours, Diagonal));
    ViewerRun run = RunWithKeys(image, "shot F3 shot");
    ASSERT_EQ(run.shots.size(), 2u);
    // These tests take exit status 1 as the normal end of a run.
    EXPECT_EQ(run.result.status, 1);

    // Mode 18: only the colours the map chose, each as its reference colour.
    const Shot& vga = run.shots[0];
    EXPECT_EQ(vga.width, 640);
    EXPECT_EQ(vga.height, 480);
    std::array<PaletteEntry, 16> references = ReferencesOf(colours);
    // Holds shown colours, not reference numbers, so two references that look the same count once.
    std::set<uint32_t> chosen;
    ExpectPicture(vga, 400, 300, Diagonal, [&](uint8_t v) {
        // The expected colour is found in two steps: the palette entry picks its nearest
        // reference, and that reference is what the screen shows in its place.
        uint8_t m = NearestByTolerance(references.data(), colours[v]);
        chosen.insert(Shown(references[m]));
        return Shown(references[m]);
    }, "mode 18");
    std::set<uint32_t> seen;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 400; ++x) seen.insert(vga.At(x, y));
    }
    // Every colour on screen must be one the mapping chose, and every chosen colour must appear.
    EXPECT_EQ(seen, chosen);
    // With this palette at least one of the sixteen references goes unused.
    EXPECT_LE(seen.size(), 15u);

    // Mode 17: black and white by the threshold.
    const Shot& mono = run.shots[1];
    EXPECT_EQ(mono.width, 640);
    EXPECT_EQ(mono.height, 480);
    ExpectPicture(mono, 400, 300, Diagonal,
                  [&](uint8_t v) { return Threshold(colours[v]) ? 0xFFFFFFu : 0x000000u; }, "mode 17");
}

// Renders 80 x 25 text cells of 8 x 16 pixels: white glyphs on black. The line of D
// below the others, for a picture the colour rule reduces.
uint32_t HelpPixel(int x, int y) {
    int row = y / 16, column = x / 8;
    if (row < 1 || (row > 21 && row != 22) || column < 5) return 0;
    const char* line = row == 22 ? diffusionHelpLine : helpLines[row - 1];
    if (column - 5 >= static_cast<int>(strlen(line))) return 0;
    uint8_t character = static_cast<uint8_t>(line[column - 5]);
    return font8x16[16 * character + y % 16] & (0x80 >> (x % 8)) ? 0xFFFFFFu : 0u;
}

TEST(ColourScreens, HelpShowsTheLinesAndAnyKeyBringsTheSameViewBack) {
    std::vector<PaletteEntry> colours = RainbowPalette();
    // Larger than 640 x 480 in both directions, so Right and Down have somewhere to move.
    std::string image = WriteScratchFile("help.bmp", Bmp(8, 700, 520, colours, Diagonal));
    // A moved and zoomed view, so that "the same view" is not the start view.
    ViewerRun run = RunWithKeys(image, "+ Right Down shot F1 shot x shot F1 shot Esc");
    ASSERT_EQ(run.shots.size(), 4u);
    EXPECT_EQ(run.result.status, 1);
    // Shots 1 and 3 are the help window; 0 and 2 are the picture before and after its first
    // opening.
    for (int i : {1, 3}) {
        const Shot& help = run.shots[i];
        ASSERT_EQ(help.width, 640);
        ASSERT_EQ(help.height, 400);
        for (int y = 0; y < 400; ++y) {
            for (int x = 0; x < 640; ++x) {
                // Blank cells are compared as well, so a remnant of the picture behind the text
                // would fail.
                ASSERT_EQ(help.At(x, y), HelpPixel(x, y)) << "help pixel (" << x << ", " << y << ")";
            }
        }
    }
    // The picture comes back as it was, colours included; Esc at the help only closes it.
    EXPECT_EQ(run.shots[2].width, 640);
    EXPECT_EQ(run.shots[2].pixels, run.shots[0].pixels);
}

TEST(ColourScreens, SwatchesShowTheDisplaysColours) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* before;   // keys before P
        int colours;
        int width, height;    // the screen
    };
    std::vector<PaletteEntry> rainbow = RainbowPalette();
    const Case cases[] = {
        {"16 colours", Bmp(8, 400, 300, rainbow, Diagonal), "", 16, 640, 480},
        {"256 colours", Bmp(8, 300, 200, rainbow, Diagonal), "", 256, 320, 200},
        {"2 colours", Bmp(8, 400, 300, rainbow, Diagonal), "F3", 2, 640, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string image = WriteScratchFile("swatch.bmp", c.file);
        // The same keys without P give the reference for everything the swatches must leave alone.
        ViewerRun plain = RunWithKeys(image, std::string(c.before) + " shot");
        ViewerRun run = RunWithKeys(image, std::string(c.before) + " p shot");
        ASSERT_EQ(plain.shots.size(), 1u);
        ASSERT_EQ(run.shots.size(), 1u);
        const Shot& shot = run.shots[0];
        ASSERT_EQ(shot.width, c.width);
        ASSERT_EQ(shot.height, c.height);
        // Swatch i in colour i: the file's colours in 256 colours, the reference colours
        // in 16, black and white in 2. Elsewhere the picture as it was.
        int columns = std::min(c.colours, 16), rows = c.colours / columns;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                // The limits are inclusive: the block covers one pixel more to the right and below
                // than its swatches of 16 x 8 add up to. For 256 colours it reaches x = 256 and y
                // = 128.
                bool inside = x <= 16 * columns && y <= 8 * rows;
                if (!inside) {
                    ASSERT_EQ(shot.At(x, y), plain.shots[0].At(x, y)) << "outside (" << x << ", " << y << ")";
                    continue;
                }
                // The extra column and row belong to the last swatch, hence the two limits. With
                // 16 colours, (256, 8) would give column 16 and row 1; held at 15 and 0, it is
                // index 15.
                int index = 16 * std::min(y / 8, rows - 1) + std::min(x / 16, columns - 1);
                uint32_t want;
                if (c.colours == 256) {
                    want = Shown(rainbow[index]);
                } else if (c.colours == 16) {
                    want = Shown(ReferencesOf(rainbow)[index]);
                } else {
                    want = index ? 0xFFFFFFu : 0u;
                }
                ASSERT_EQ(shot.At(x, y), want) << "swatch pixel (" << x << ", " << y << ")";
            }
        }
    }
}

// Colour of entry i with offsets added (the cases stay within 0 to 63).
uint32_t Adjusted(const std::vector<PaletteEntry>& colours, uint8_t i, int red, int green, int blue) {
    const PaletteEntry& c = colours[i];
    return Shown(PaletteEntry{static_cast<uint8_t>(c.red + red), static_cast<uint8_t>(c.green + green),
                              static_cast<uint8_t>(c.blue + blue)});
}

TEST(ColourScreens, AltRaisesCtrlLowersAndHomeRestores) {
    std::vector<PaletteEntry> colours = SixteenColours();
    std::string image = WriteScratchFile("sixteen.bmp", Bmp(4, 64, 48, colours, Blocks));
    // Each press moves one component by 10, and the steps add up: red goes 10, 20, 30, then back
    // to 20, where it stays while green rises and blue falls.
    ViewerRun run = RunWithKeys(image, "shot Alt+r Alt+r Alt+r shot Ctrl+r shot Alt+g Ctrl+b shot Home shot");
    ASSERT_EQ(run.shots.size(), 5u);
    auto with = [&](int r, int g, int b) {
        // The offsets are captured by value because they are parameters of the outer lambda and
        // are gone once it returns. The palette outlives both, so a reference will do.
        return [&colours, r, g, b](uint8_t v) { return Adjusted(colours, v, r, g, b); };
    };
    ExpectPicture(run.shots[0], 64, 48, Blocks, with(0, 0, 0), "loaded");
    ExpectPicture(run.shots[1], 64, 48, Blocks, with(30, 0, 0), "Alt+R three times");
    ExpectPicture(run.shots[2], 64, 48, Blocks, with(20, 0, 0), "then Ctrl+R");
    ExpectPicture(run.shots[3], 64, 48, Blocks, with(20, 10, -10), "then Alt+G, Ctrl+B");
    ExpectPicture(run.shots[4], 64, 48, Blocks, with(0, 0, 0), "Home");
    // The screen around the picture shows entry 0, adjusted with it.
    EXPECT_EQ(run.shots[1].At(600, 400), Adjusted(colours, 0, 30, 0, 0));
}

TEST(ColourScreens, HelpAndAltPRestoreColoursButKeepTheOffsets) {
    std::vector<PaletteEntry> colours = SixteenColours();
    std::string image = WriteScratchFile("sixteen.bmp", Bmp(4, 64, 48, colours, Blocks));
    // The first Alt+R makes the offset 10; the help puts the colours back but leaves the offset,
    // so the next press shows 20, not 10. Alt+P restores the colours in the same way. Home clears
    // the offset too, so the last press shows 10 where a kept offset would give 30.
    ViewerRun run = RunWithKeys(image, "Alt+r F1 x shot Alt+r shot p shot Alt+p shot Home Alt+r shot");
    ASSERT_EQ(run.shots.size(), 5u);
    auto with = [&](int r) { return [&colours, r](uint8_t v) { return Adjusted(colours, v, r, 0, 0); }; };
    ExpectPicture(run.shots[0], 64, 48, Blocks, with(0), "after the help");
    ExpectPicture(run.shots[1], 64, 48, Blocks, with(20), "the earlier offset and one more step");
    // Swatches over the top left: colour i from x = 16 i, adjusted; Alt+P first restores.
    for (int i = 0; i < 16; ++i) {
        // A swatch is 16 wide and 8 high, so this samples its middle, away from any edge.
        EXPECT_EQ(run.shots[2].At(16 * i + 8, 4), Adjusted(colours, static_cast<uint8_t>(i), 20, 0, 0)) << i;
        EXPECT_EQ(run.shots[3].At(16 * i + 8, 4), Adjusted(colours, static_cast<uint8_t>(i), 0, 0, 0)) << i;
    }
    ExpectPicture(run.shots[4], 64, 48, Blocks, with(10), "Home clears the offsets");
}

TEST(ColourScreens, ColourKeysDoNothingOutsideSixteenColourImagesAndModes) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* prefix;   // keys before the colour keys
        const char* keys;
    };
    std::vector<PaletteEntry> rainbow = RainbowPalette();
    std::vector<PaletteEntry> sixteen = SixteenColours();
    std::vector<PaletteEntry> two = {{5, 10, 20}, {40, 50, 30}};
    const Case cases[] = {
        {"no Ctrl or Alt", Bmp(4, 64, 48, sixteen, Blocks), "", "r Shift+g b"},
        {"256-colour mode", Bmp(8, 64, 48, rainbow, Diagonal), "", "Alt+r Ctrl+g Alt+b"},
        {"8-bit image in a 16-colour mode", Bmp(8, 400, 300, rainbow, Diagonal), "", "Alt+r Ctrl+g Alt+b"},
        {"4-bit image in a 256-colour mode", Bmp(4, 64, 48, sixteen, Blocks), "F7", "Alt+r Ctrl+g"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string image = WriteScratchFile("keys.bmp", c.file);
        // The first shot comes after the prefix, so a change of mode by F7 is already part of the
        // reference picture.
        ViewerRun run = RunWithKeys(image, std::string(c.prefix) + " shot " + c.keys + " shot");
        ASSERT_EQ(run.shots.size(), 2u);
        // Equal pixels show only that the screen did not change; that the offsets stay at 0 is
        // checked by the direct calls further down.
        EXPECT_EQ(run.shots[1].pixels, run.shots[0].pixels);
    }
}

// --- The colour arithmetic, in the program's own process -------------------------------

class AdjustColourTest : public MachineTest {
protected:
    void SetUp() override {
        // The base goes first, so that nothing it resets can undo the settings below.
        MachineTest::SetUp();
        // Mode 14 holds components above 63 at 63 (modes 17 to 19 refuse them).
        ASSERT_NE(_setvideomode(14), 0);
        // AdjustColour is called here with no image loaded, so the mode and both depths it depends
        // on are filled in by hand.
        displayInfo.currentMode = 14;
        displayInfo.bitsPerPixel = 4;
        imageInfo.bitsPerPixel = 4;
        // Entry 0 is red 0, green 5, blue 45: one Ctrl+G takes green below 0 and three Alt+B take
        // blue above 63, the two limits the tests look at.
        for (int i = 0; i < 256; ++i) {
            palette[i] = PaletteEntry{static_cast<uint8_t>(i % 64), static_cast<uint8_t>(5 + i % 7),
                                      static_cast<uint8_t>(45 - i % 16)};
        }
    }
    void Press(char component, uint8_t shift) {
        // The shift state is global. It is set just before the call and cleared after it, so no
        // press inherits the keys of the one before.
        KeyboardSetShiftState(shift);
        AdjustColour(component);
        KeyboardSetShiftState(0);
    }
};

TEST_F(AdjustColourTest, ComponentsWrapModuloTwoFiftySixAndAddUp) {
    for (int i = 0; i < 3; ++i) Press('b', ShiftAlt);
    EXPECT_EQ(blueOffset, 30);
    // The table packs blue in the high byte, then green, with red lowest.
    EXPECT_EQ(remapTable[0], (45 + 30) << 16 | 5 << 8 | 0) << "75 is passed on, not 63";
    Press('g', ShiftCtrl);
    EXPECT_EQ(greenOffset, -10);
    EXPECT_EQ((remapTable[0] >> 8) & 0xFF, 251) << "5 - 10 wraps to 251";
    Press('r', ShiftCtrl | ShiftAlt);
    EXPECT_EQ(redOffset, 10) << "Ctrl+Alt raises";
    for (int i = 0; i < 16; ++i) {
        // Masking a negative sum gives the wrapped byte. Entry 3 has blue 45 - 3 + 30 = 72, green
        // 5 + 3 - 10 = -2, which becomes 254, and red 13.
        int32_t want = ((45 - i + 30) & 0xFF) << 16 | ((5 + i % 7 - 10) & 0xFF) << 8 | ((i + 10) & 0xFF);
        EXPECT_EQ(remapTable[i], want) << "entry " << i;
    }
    // The palette itself is never written; a press recomputes from it.
    EXPECT_EQ(palette[0].blue, 45);
    EXPECT_EQ(palette[0].green, 5);
    // On screen the components are held at 63; entries from 16 on are untouched.
    EXPECT_EQ(DacColour(0), static_cast<uint32_t>(10 << 16 | 63 << 8 | 63));
    uint32_t before16 = DacColour(16);
    Press('r', ShiftAlt);
    EXPECT_EQ(DacColour(16), before16);
}

TEST_F(AdjustColourTest, NothingWithoutCtrlOrAltOrWithOtherDepths) {
    struct Case {
        uint8_t shift;
        int16_t display, image;
    };
    // Each row breaks just one condition: the first two lack Ctrl and Alt, and the others have
    // either the display or the image at a depth other than 4.
    const Case cases[] = {{0, 4, 4}, {ShiftLeft | ShiftRight, 4, 4}, {ShiftAlt, 8, 4}, {ShiftAlt, 4, 8},
                          {ShiftCtrl, 4, 1}, {ShiftCtrl, 1, 4}, {ShiftAlt, 4, 3}};
    for (const Case& c : cases) {
        displayInfo.bitsPerPixel = c.display;
        imageInfo.bitsPerPixel = c.image;
        // Entry 3 is among the sixteen that a working press rewrites, so this marker survives only
        // if the press did nothing.
        remapTable[3] = 12345;
        Press('r', c.shift);
        EXPECT_EQ(redOffset, 0) << "shift " << int(c.shift) << ", display " << c.display << ", image " << c.image;
        EXPECT_EQ(remapTable[3], 12345);
    }
}

}  // namespace
