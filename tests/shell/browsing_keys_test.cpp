// Finding one's way: options in front of the images, recursive folders, fit, first and
// last, the status line's text read back from screenshots, the slideshow on the key
// script's clock, and the thumbnail index.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "load/load.h"
#include "shell/fit.h"
#include "shell/image_list.h"
#include "shell/options.h"
#include "shell/thumbnails.h"
#include "shell/viewer.h"
#include "platform/bios.h"
#include "platform/frontend.h"
#include "tests/load/colour_images.h"
#include "tests/support.h"

extern const uint8_t font8x16[256 * 16];

namespace {

using namespace colourtest;

// A picture of one colour: 8 bits, the colour index 1 bright red, 0 black.
std::vector<uint8_t> Solid(int width, int height, PaletteEntry colour) {
    std::vector<PaletteEntry> colours(256, PaletteEntry{});
    colours[1] = colour;
    return Bmp(8, width, height, colours, [](int, int) { return uint8_t(1); });
}

// Small 16-colour pictures that differ from each other.
std::string Numbered(int n) {
    std::vector<PaletteEntry> colours(16);
    for (int i = 0; i < 16; ++i) colours[i] = PaletteEntry{uint8_t(i * 4), uint8_t(63 - i * 4), uint8_t((i * 23) % 64)};
    return WriteScratchFile("n" + std::to_string(n) + ".bmp",
                            Bmp(4, 40 + n, 30, colours, [n](int x, int y) { return uint8_t((x / 4 + y / 4 + n) % 16); }));
}

std::string RefusedGif() {
    return WriteScratchFile("refused.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ',', 0, 0, 0, 0, 0, 0, 1, 0, 0});   // 0 wide
}

struct KeyRun {
    ProcessResult result;
    std::vector<Picture> shots;
};

KeyRun RunWithKeys(const std::vector<std::string>& args, const std::string& script, std::string tmp = "") {
    std::string dir = ScratchDir();
    if (tmp.empty()) tmp = dir;
    std::vector<std::string> paths;
    std::string keys = KeysWithShots(script, dir, &paths);
    KeyRun run;
    run.result = RunProgram("viewer", args, {"DOSPC_KEYS=" + keys, "TMPDIR=" + tmp});
    for (const std::string& path : paths) {
        run.shots.push_back(ReadPng(path));
        EXPECT_GT(run.shots.back().width, 0) << "no screenshot " << path << ": " << run.result.err;
    }
    return run;
}

Picture Alone(const std::string& image) { return RunWithKeys({image}, "shot").shots.at(0); }

// The text of the bottom text row of a 16-line-font screenshot, read back glyph by glyph
// (lit pixels are those unlike the row's first pixel); trailing spaces dropped.
std::string BottomText(const Picture& picture) {
    std::string text;
    int top = picture.height - 16;
    uint32_t background = picture.At(0, top);
    for (int column = 0; column < picture.width / 8; ++column) {
        char found = '?';
        for (int c = 32; c < 127; ++c) {
            bool same = true;
            for (int y = 0; y < 16 && same; ++y)
                for (int x = 0; x < 8 && same; ++x) {
                    bool lit = picture.At(column * 8 + x, top + y) != background;
                    same = lit == ((font8x16[16 * c + y] & (0x80 >> x)) != 0);
                }
            if (same) {
                found = static_cast<char>(c);
                break;
            }
        }
        text += found;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    return text;
}

bool Lit(const Picture& p, int x, int y) { return (p.At(x, y) & 0xFFFFFF) != 0; }

// --- The command line --------------------------------------------------------------------

TEST(Options, AreReadInFrontOfTheImagesOnly) {
    struct Case {
        std::vector<std::string> args;
        int16_t want;
        int first;
        ViewerOptions options;
    } cases[] = {
        {{"a.gif"}, OptionsRun, 1, {}},
        {{"-r", "-f", "dir"}, OptionsRun, 3, {1, 1, 0}},
        {{"--recursive", "--fit", "--slideshow", "7", "x"}, OptionsRun, 5, {1, 1, 7}},
        {{"-s", "3", "x"}, OptionsRun, 3, {0, 0, 3}},
        {{"--slideshow=12", "x"}, OptionsRun, 2, {0, 0, 12}},
        {{"a.gif", "-r"}, OptionsRun, 1, {}},            // after an image, a file named -r
        {{"--", "-r"}, OptionsRun, 2, {}},
        {{"./-r"}, OptionsRun, 1, {}},
        {{"-", "-f"}, OptionsRun, 1, {}},                // standard input is an image
        {{"-f"}, OptionsRun, 2, {0, 1, 0}},              // options and no image
        {{"-x", "a.gif"}, OptionsBad, 1, {}},
        {{"--fits"}, OptionsBad, 1, {}},
        {{"-s"}, OptionsBad, 0, {}},
        {{"-s", "0", "a"}, OptionsBad, 0, {}},
        {{"-s", "2.5", "a"}, OptionsBad, 0, {}},
        {{"-s", "-f", "a"}, OptionsBad, 0, {}},
        {{"-r", "--help", "a"}, OptionsHelp, 0, {}},
        {{"--version"}, OptionsVersion, 0, {}},
    };
    for (Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += "'" + a + "' ";
        std::vector<char*> argv{const_cast<char*>("viewer")};
        for (std::string& a : c.args) argv.push_back(a.data());
        int first = 0;
        const char* problem = nullptr;
        EXPECT_EQ(ReadOptions(static_cast<int>(argv.size()), argv.data(), &first, &problem), c.want) << shown;
        if (c.want == OptionsRun || (c.want == OptionsBad && c.first != 0)) {
            EXPECT_EQ(first, c.first) << shown;
        }
        if (c.want != OptionsRun) continue;
        EXPECT_EQ(viewerOptions.recursive, c.options.recursive) << shown;
        EXPECT_EQ(viewerOptions.fit, c.options.fit) << shown;
        EXPECT_EQ(viewerOptions.slideshowSeconds, c.options.slideshowSeconds) << shown;
    }
}

TEST(Options, AnUnknownOneGivesTheUsageOnStandardErrorAndStatusOne) {
    std::string image = Numbered(1);
    for (std::vector<std::string> args : {std::vector<std::string>{"-x", image}, {"--recursiv", image}, {"-s", "soon", image}}) {
        ProcessResult run = RunProgram("viewer", args, {"TMPDIR=" + ScratchDir()});
        EXPECT_EQ(run.status, 1) << args[0];
        EXPECT_EQ(run.out, "") << args[0];
        EXPECT_NE(run.err.find("Usage: viewer [OPTION]..."), std::string::npos) << run.err;
        EXPECT_EQ(run.err.rfind("viewer: ", 0), 0u) << run.err;
    }
    ProcessResult quoted = RunProgram("viewer", {"-\x1b]0;x"}, {});
    EXPECT_EQ(quoted.err.find('\x1b'), std::string::npos) << "the option is quoted";
    ProcessResult none = RunProgram("viewer", {"-f"}, {});
    EXPECT_EQ(none.status, 1) << "options without an image, as no image";
    EXPECT_EQ(none.out, "");
}

void Touch(const std::string& path) {
    FILE* file = fopen(path.c_str(), "w");
    if (file) fclose(file);
}

TEST(Options, RecursiveFoldersGoDepthFirstInNaturalOrderWithoutHiddenOnesOrLinks) {
    std::string top = ScratchDir() + "/top";
    for (const char* sub : {"", "/a2", "/b", "/.hidden", "/b/deeper"}) std::filesystem::create_directory(top + sub);
    for (const char* file : {"/a1.gif", "/a10.gif", "/a2/e.gif", "/b/c.gif", "/b/deeper/z.gif", "/.hidden/d.gif", "/.h.gif"})
        Touch(top + file);
    ASSERT_EQ(symlink("..", (top + "/b/loop").c_str()), 0);
    ASSERT_EQ(symlink((top + "/a2").c_str(), (top + "/a3").c_str()), 0);
    ASSERT_EQ(symlink((top + "/a1.gif").c_str(), (top + "/a4.gif").c_str()), 0);
    for (int recursive : {0, 1}) {
        ResetMachine();
        viewerOptions.recursive = static_cast<uint16_t>(recursive);
        char* names[] = {top.data()};
        ListImages(1, names);
        std::vector<std::string> got;
        for (int32_t i = 0; i < static_cast<int32_t>(imageList.entries.size()); ++i) got.push_back(std::string(EntryPath(i)).substr(top.size()));
        std::vector<std::string> want = recursive
            ? std::vector<std::string>{"/a1.gif", "/a2/e.gif", "/a4.gif", "/a10.gif", "/b/c.gif", "/b/deeper/z.gif"}
            : std::vector<std::string>{"/a1.gif", "/a4.gif", "/a10.gif"};
        EXPECT_EQ(got, want) << "recursive " << recursive << ": a link to a file is a file, one to a folder is left out";
    }
}

TEST(Options, MoreThanTwoArgumentsAreAListAlsoWithAFolderSecond) {
    // As `viewer *` expands in a folder holding a.bmp, sub/ and z.bmp.
    std::string dir = ScratchDir();
    std::string a = dir + "/a.bmp", z = dir + "/z.bmp";
    std::filesystem::copy_file(Numbered(2), a);
    std::filesystem::copy_file(Numbered(3), z);
    std::filesystem::create_directory(dir + "/sub");
    std::filesystem::copy_file(Numbered(4), dir + "/sub/in.bmp");
    std::string tmp = ScratchDir();
    KeyRun run = RunWithKeys({a, dir + "/sub", z}, "shot Space shot Space shot", tmp);
    EXPECT_EQ(run.result.status, 1) << run.result.err;
    ASSERT_EQ(run.shots.size(), 3u);
    EXPECT_TRUE(run.shots[0] == Alone(a));
    EXPECT_TRUE(run.shots[1] == Alone(dir + "/sub/in.bmp"));
    EXPECT_TRUE(run.shots[2] == Alone(z));
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/sub") == false && std::filesystem::is_empty(tmp));
}

// --- Fit ---------------------------------------------------------------------------------

TEST(Fit, TakesTheLargestLevelAtWhichTheTurnedPictureFits) {
    struct Case {
        uint16_t width, height, rotation;
        int16_t screenWidth, screenHeight, want;
    } cases[] = {
        {2000, 1500, 0, 640, 480, -4},   // 500 x 375
        {2000, 1500, 1, 640, 480, -6},   // turned: 250 x 334
        {300, 1200, 0, 640, 480, -4},    // tall
        {640, 480, 0, 640, 480, 0},      // exactly
        {1281, 400, 0, 640, 480, -4},    // half of 1281 keeps 641 columns
        {100, 50, 0, 640, 480, 6},       // enlarged up to 600 x 300
        {100, 50, 3, 640, 480, 4},       // turned: 50 x 100, so 200 x 400
        {1, 1, 0, 320, 200, 40},
        {30000, 10, 0, 640, 480, -40},   // nothing fits: the smallest level
        {1000, 1000, 0, 32767, 32767, 32},   // 34 would pass the 16-bit scaled size
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitZoomLevel(c.width, c.height, c.rotation, c.screenWidth, c.screenHeight), c.want)
            << c.width << " x " << c.height << " turned " << c.rotation;
}

// The lit box of a screenshot: the first and last lit column and row.
struct Box {
    int left = -1, top = -1, right = -1, bottom = -1;
};
Box LitBox(const Picture& p) {
    Box box;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            if (!Lit(p, x, y)) continue;
            if (box.left < 0 || x < box.left) box.left = x;
            if (x > box.right) box.right = x;
            if (box.top < 0) box.top = y;
            box.bottom = y;
        }
    return box;
}

// Centred across to the byte below, as rows of the 16-colour modes start on one.
TEST(Fit, CentresWideTallAndTurnedPicturesAndHomeGoesBack) {
    std::string wide = WriteScratchFile("wide.bmp", Solid(1000, 200, PaletteEntry{63, 0, 0}));
    std::string tall = WriteScratchFile("tall.bmp", Solid(200, 1000, PaletteEntry{63, 0, 0}));
    struct Case {
        const char* what;
        std::string image, keys;
        Box want;
    } cases[] = {
        {"wide at -2", wide, "/ shot", {64, 190, 563, 289}},
        {"tall at -4", tall, "/ shot", {288, 115, 337, 364}},
        {"wide turned at -4", wide, "] / shot", {288, 115, 337, 364}},
        {"tall turned at -2", tall, "[ / shot", {64, 190, 563, 289}},
        {"fit, then Home", wide, "/ Home shot", {0, 0, 639, 199}},
        {"-f fits from the start", wide, "shot", {64, 190, 563, 289}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {c.image};
        if (strcmp(c.what, "-f fits from the start") == 0) args.insert(args.begin(), "-f");
        KeyRun run = RunWithKeys(args, c.keys);
        ASSERT_EQ(run.shots.size(), 1u);
        ASSERT_EQ(run.shots[0].width, 640);
        Box box = LitBox(run.shots[0]);
        EXPECT_EQ(box.left, c.want.left);
        EXPECT_EQ(box.top, c.want.top);
        EXPECT_EQ(box.right, c.want.right);
        EXPECT_EQ(box.bottom, c.want.bottom);
    }
}

// --- First, last and by ten --------------------------------------------------------------

TEST(Jumps, FirstLastAndTenPassOverWhatCannotBeShown) {
    std::vector<std::string> images;
    for (int n = 0; n < 13; ++n) images.push_back(Numbered(n));
    std::string fake = WriteScratchFile("fake.gif", {'n', 'o', 'p', 'e'});
    std::string refused = RefusedGif();
    // fake first and refused last: neither can be shown.
    std::vector<std::string> args = {fake};
    args.insert(args.end(), images.begin(), images.end());
    args.push_back(refused);
    KeyRun run = RunWithKeys(args, "shot Ctrl+End shot Ctrl+Home shot Ctrl+PgDn shot Ctrl+PgDn shot Ctrl+PgUp shot Ctrl+PgUp shot");
    EXPECT_EQ(run.result.status, 1);
    const int want[] = {0, 12, 0, 10, 12, 2, 0};
    ASSERT_EQ(run.shots.size(), 7u);
    for (size_t i = 0; i < 7; ++i) EXPECT_TRUE(run.shots[i] == Alone(images[static_cast<size_t>(want[i])])) << "shot " << i;
    EXPECT_NE(run.result.err.find("fake.gif"), std::string::npos) << run.result.err;
    EXPECT_NE(run.result.err.find("refused.gif"), std::string::npos) << run.result.err;
}

// --- The status line ---------------------------------------------------------------------

TEST(StatusLine, SaysTheImageItsPlaceSizeKindAndZoom) {
    std::string a = Numbered(5), b = Numbered(6);
    std::string fake = WriteScratchFile("fake.gif", {'n', 'o', 'p', 'e'});
    KeyRun one = RunWithKeys({a}, "S shot + shot - - shot Home S shot");
    ASSERT_EQ(one.shots.size(), 4u);
    EXPECT_EQ(BottomText(one.shots[0]), "n5.bmp  45 x 30  4 bit BMP  zoom 1x");
    EXPECT_EQ(BottomText(one.shots[1]), "n5.bmp  45 x 30  4 bit BMP  zoom 2x");
    EXPECT_EQ(BottomText(one.shots[2]), "n5.bmp  45 x 30  4 bit BMP  zoom 1/2x");
    EXPECT_TRUE(one.shots[3] == Alone(a)) << "hidden again, the picture as it was: nothing went into the row store";

    KeyRun list = RunWithKeys({a, fake, b}, "S shot Space shot wait:3000 shot Backspace F9 shot");
    ASSERT_EQ(list.shots.size(), 4u);
    EXPECT_EQ(BottomText(list.shots[0]), "n5.bmp  1/3  45 x 30  4 bit BMP  zoom 1x");
    EXPECT_EQ(BottomText(list.shots[1]), "passed over: fake.gif: not a GIF, BMP, PCX, PNG or JPEG image");
    EXPECT_EQ(BottomText(list.shots[2]), "n6.bmp  2/2  46 x 30  4 bit BMP  zoom 1x") << "the message gone, the count exact";
    EXPECT_EQ(BottomText(list.shots[3]), "slideshow 5 s");
}

// --- The slideshow -----------------------------------------------------------------------

TEST(Slideshow, StepsOnTheScriptsClockAndStopsAtTheLast) {
    std::string a = Numbered(7), b = Numbered(8), c = Numbered(9);
    KeyRun run = RunWithKeys({a, b, c}, "F9 wait:4999 shot wait:1 shot");
    ASSERT_EQ(run.shots.size(), 2u);
    EXPECT_TRUE(run.shots[0] == Alone(a)) << "5 seconds without an interval given";
    EXPECT_TRUE(run.shots[1] == Alone(b));

    KeyRun timed = RunWithKeys({"-s", "1", a, b, c},
                               "S wait:500 shot Space shot wait:999 shot wait:1 shot H wait:1000 shot F9 shot wait:3000 shot");
    ASSERT_EQ(timed.shots.size(), 7u);
    EXPECT_EQ(BottomText(timed.shots[0]), "n7.bmp  1/3  47 x 30  4 bit BMP  zoom 1x  slideshow 1 s");
    EXPECT_EQ(BottomText(timed.shots[1]).substr(0, 9), "n8.bmp  2") << "Space steps at once";
    EXPECT_EQ(BottomText(timed.shots[2]).substr(0, 9), "n8.bmp  2") << "and the interval starts again";
    EXPECT_EQ(BottomText(timed.shots[3]).substr(0, 9), "n9.bmp  3");
    EXPECT_EQ(BottomText(timed.shots[4]), "n9.bmp  3/3  49 x 30  4 bit BMP  zoom 1x")
        << "a view key keeps the show going, and it stops at the last image";
    EXPECT_EQ(BottomText(timed.shots[5]), "slideshow 1 s") << "F9 starts it again";
    EXPECT_EQ(BottomText(timed.shots[6]), "n9.bmp  3/3  49 x 30  4 bit BMP  zoom 1x");
}

// --- The thumbnail index -----------------------------------------------------------------

TEST(Index, ShowsThePageFramesTheSelectionCrossesFailuresAndEnterShowsTheImage) {
    std::string a = Numbered(10), b = Numbered(11);
    std::string refused = RefusedGif();
    std::string tmp = ScratchDir();
    KeyRun run = RunWithKeys({a, refused, b}, "Enter shot Right shot Right shot Enter shot Enter Enter shot", tmp);
    EXPECT_EQ(run.result.status, 1) << run.result.err;
    ASSERT_EQ(run.shots.size(), 5u);
    const Picture& page = run.shots[0];
    ASSERT_EQ(page.width, 640);
    ASSERT_EQ(page.height, 480);
    // Cells of 128 x 112: the selected frame is three pixels wide, the others one, inset by one.
    EXPECT_TRUE(Lit(page, 0, 50) && Lit(page, 1, 50) && Lit(page, 2, 50)) << "the first cell selected";
    EXPECT_TRUE(!Lit(page, 128, 50) && Lit(page, 129, 50) && !Lit(page, 130, 50)) << "the second framed";
    int crossed = 0;   // where the two diagonals of the box meet
    for (int y = 46; y < 50; ++y)
        for (int x = 190; x < 194; ++x) crossed += Lit(page, x, y);
    EXPECT_GT(crossed, 0) << "the failure crossed";
    EXPECT_TRUE(Lit(page, 4 + 60, 3 + 48)) << "the first thumbnail drawn";
    EXPECT_EQ(BottomText(page), "") << "the status line is off";
    EXPECT_EQ(BottomText(run.shots[1]).rfind("refused.gif  2/3  ", 0), 0u) << "the failure's reason when selected";
    EXPECT_TRUE(Lit(run.shots[1], 128, 50) && !Lit(run.shots[1], 0, 50));
    EXPECT_TRUE(run.shots[3] == Alone(b)) << "Enter shows the selected image";
    EXPECT_TRUE(run.shots[4] == Alone(b)) << "Enter twice: the index and back";
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "no file written";

    KeyRun stay = RunWithKeys({a, refused}, "Enter Right Enter shot");
    ASSERT_EQ(stay.shots.size(), 1u);
    EXPECT_EQ(BottomText(stay.shots[0]).rfind("refused.gif  2/2  ", 0), 0u) << "Enter on a failure: the index stays";
    EXPECT_TRUE(Lit(stay.shots[0], 128, 50));
}

TEST(Index, AFoldersFilesThatAreNoImagesStayOut) {
    std::string dir = ScratchDir();
    std::filesystem::copy_file(Numbered(14), dir + "/a.bmp");
    std::filesystem::copy_file(WriteScratchFile("notes.txt", {'h', 'i'}), dir + "/b.txt");
    std::filesystem::copy_file(Numbered(15), dir + "/c.bmp");
    KeyRun run = RunWithKeys({dir}, "Enter S shot End shot");
    ASSERT_EQ(run.shots.size(), 2u);
    EXPECT_TRUE(Lit(run.shots[0], 129, 50) && !Lit(run.shots[0], 257, 50)) << "two cells, not three";
    EXPECT_EQ(BottomText(run.shots[0]), "a.bmp  1/2");
    EXPECT_EQ(BottomText(run.shots[1]), "c.bmp  2/2");
}

TEST(Index, TwoColourAdaptersGetTheirTwoColourMode) {
    std::string a = Numbered(12);
    ProcessResult run;
    std::string dir = ScratchDir();
    std::vector<std::string> paths;
    std::string keys = KeysWithShots("Enter shot", dir, &paths);
    run = RunProgram("viewer", {a, Numbered(13)}, {"DOSPC_KEYS=" + keys, "TMPDIR=" + dir, "DOSPC_ADAPTER=cga"});
    EXPECT_EQ(run.status, 1) << run.err;
    Picture page = ReadPng(paths.at(0));
    ASSERT_GT(page.width, 0);
    int lit = 0;
    for (uint32_t pixel : page.pixels) lit += (pixel & 0xFFFFFF) != 0;
    EXPECT_GT(lit, 500) << "frames, names and dithered thumbnails";
}

}  // namespace

// --- Thumbnail work in this process -------------------------------------------------------

namespace {

class ThumbnailWork : public MachineTest {};

TEST_F(ThumbnailWork, AWaitingKeyStopsItAndStaysForTheCommandLoop) {
    std::string big = WriteScratchFile("big.bmp", Solid(1200, 900, PaletteEntry{10, 40, 63}));
    std::string tmp = ScratchDir();
    snprintf(workFilePath, sizeof workFilePath, "%s/work", tmp.c_str());
    char* names[] = {big.data()};
    ListImages(1, names);
    KeyboardPush(0x3920);   // Space waits
    EXPECT_EQ(MakeThumbnail(0, 112, 88, 1000), 0);
    EXPECT_EQ(FindThumbnail(0), nullptr) << "made again later";
    uint16_t key = 0;
    ASSERT_EQ(KeyPeek(&key), 1);
    EXPECT_EQ(key, 0x3920) << "the key is the user's";
    KeyRead();
    ASSERT_EQ(MakeThumbnail(0, 112, 88, 1000), 1);
    Thumbnail* made = FindThumbnail(0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->width, 112);
    EXPECT_EQ(made->height, 84) << "4:3 kept";
    EXPECT_EQ(made->rgb[0], 40);   // 6-bit 10 as 8 bits
    EXPECT_EQ(made->rgb[2], 255);
    EXPECT_EQ(loadOffScreen, 0);
}

TEST(ThumbnailShape, FollowsThePixelAspectAndNeverEnlarges) {
    struct Case {
        int32_t width, height;
        uint16_t aspect, wantWidth, wantHeight;
    } cases[] = {
        {640, 480, 1000, 112, 84},
        {640, 480, 1371, 112, 61},   // 640 x 350: pixels 1.37 times as tall
        {480, 640, 1000, 66, 88},
        {40, 30, 1000, 40, 30},      // small pictures stay as they are
        {10000, 1, 1000, 112, 1},
    };
    for (const Case& c : cases) {
        uint16_t w = 0, h = 0;
        ThumbnailSize(c.width, c.height, 112, 88, c.aspect, &w, &h);
        EXPECT_EQ(w, c.wantWidth) << c.width << " x " << c.height << " at " << c.aspect;
        EXPECT_EQ(h, c.wantHeight) << c.width << " x " << c.height << " at " << c.aspect;
    }
}

}  // namespace
