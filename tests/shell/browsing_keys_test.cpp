// Finding one's way: options in front of the images, recursive folders, fit, first and
// last, the status line's text read back from screenshots, the slideshow on the key
// script's clock.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "load/load.h"
#include "shell/image_list.h"
#include "shell/options.h"
#include "shell/viewer.h"
#include "platform/bios.h"
#include "platform/frontend.h"
#include "tests/image/colour_images.h"
#include "tests/shell/key_runs.h"
#include "tests/support.h"

namespace {

using namespace browsetest;

// --- The command line --------------------------------------------------------------------

TEST(Options, AreReadInFrontOfTheImagesOnly) {
    // Each row gives the arguments after the program name, the result wanted, the index wanted in
    // `first`, and the options in the order recursive, fit, tenths of a second.
    struct Case {
        std::vector<std::string> args;
        int16_t want;
        // Counted in argv, where 0 is the program name: `-r -f dir` gives 3. With options and no
        // image it is the argument count, so `-f` alone gives 2. In an OptionsBad row it is the
        // index of the unknown option, and 0 there means the index is not checked.
        int first;
        ViewerOptions options;
    } cases[] = {
        {{"a.gif"}, OptionsRun, 1, {}},
        {{"-r", "-f", "dir"}, OptionsRun, 3, {1, 1, 0}},
        {{"--recursive", "--fit", "--slideshow", "7", "x"}, OptionsRun, 5, {1, 1, 70}},
        {{"-s", "3", "x"}, OptionsRun, 3, {0, 0, 30}},
        {{"--slideshow=12", "x"}, OptionsRun, 2, {0, 0, 120}},
        // Intervals in tenths of a second, rounded to the nearest, from 0.1 to a day.
        {{"-s", "0.5", "x"}, OptionsRun, 3, {0, 0, 5}},
        {{"-s", "2.5", "x"}, OptionsRun, 3, {0, 0, 25}},
        {{"-s", "0.1", "x"}, OptionsRun, 3, {0, 0, 1}},
        {{"-s", "1.25", "x"}, OptionsRun, 3, {0, 0, 13}},
        {{"-s", ".5", "x"}, OptionsRun, 3, {0, 0, 5}},
        {{"-s", "5.", "x"}, OptionsRun, 3, {0, 0, 50}},
        {{"-s", "86400", "x"}, OptionsRun, 3, {0, 0, 864000}},
        {{"-s", "0086400.0", "x"}, OptionsRun, 3, {0, 0, 864000}},
        {{"a.gif", "-r"}, OptionsRun, 1, {}},            // after an image, a file named -r
        {{"--", "-r"}, OptionsRun, 2, {}},
        {{"./-r"}, OptionsRun, 1, {}},
        {{"-", "-f"}, OptionsRun, 1, {}},                // standard input is an image
        {{"-f"}, OptionsRun, 2, {0, 1, 0}},              // options and no image
        {{"-x", "a.gif"}, OptionsBad, 1, {}},
        {{"--fits"}, OptionsBad, 1, {}},
        {{"-s"}, OptionsBad, 0, {}},
        {{"-s", "0", "a"}, OptionsBad, 0, {}},
        {{"-s", "0.04", "a"}, OptionsBad, 0, {}},
        {{"-s", "86400.1", "a"}, OptionsBad, 0, {}},
        {{"-s", "99999999999999999999", "a"}, OptionsBad, 0, {}},
        {{"-s", ".", "a"}, OptionsBad, 0, {}},
        {{"-s", "1e3", "a"}, OptionsBad, 0, {}},
        {{"-s", "+5", "a"}, OptionsBad, 0, {}},
        {{"-s", "1,5", "a"}, OptionsBad, 0, {}},
        {{"-s", "-f", "a"}, OptionsBad, 0, {}},
        {{"-r", "--help", "a"}, OptionsHelp, 0, {}},
        {{"--version"}, OptionsVersion, 0, {}},
    };
    // Not const, because argv takes writable pointers into the strings of the case.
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
        // After a bad option, help or version, the options have no wanted values. In the rows
        // compared below nothing is reset in between, so ReadOptions itself has to clear what an
        // earlier row set: `a.gif -r` wants no interval right after a row that set 864000 tenths.
        if (c.want != OptionsRun) continue;
        EXPECT_EQ(viewerOptions.recursive, c.options.recursive) << shown;
        EXPECT_EQ(viewerOptions.fit, c.options.fit) << shown;
        EXPECT_EQ(viewerOptions.slideshowTenths, c.options.slideshowTenths) << shown;
    }
}

TEST(Options, AnUnknownOneGivesTheUsageOnStandardErrorAndStatusOne) {
    std::string image = Numbered(1);
    // The first list spells out its type because the type of the whole braced list is deduced from
    // it; the bare lists after it cannot supply one.
    for (std::vector<std::string> args : {std::vector<std::string>{"-x", image}, {"--recursiv", image}, {"-s", "soon", image}}) {
        ProcessResult run = RunProgram("viewer", args, {"TMPDIR=" + ScratchDir()});
        EXPECT_EQ(run.status, 1) << args[0];
        EXPECT_EQ(run.out, "") << args[0];
        EXPECT_NE(run.err.find("Usage: viewer [OPTION]..."), std::string::npos) << run.err;
        // A search limited to position 0 finds the text only at the very start, so the complaint
        // has to come first and the usage after it.
        EXPECT_EQ(run.err.rfind("viewer: ", 0), 0u) << run.err;
    }
    // The name of the bad option is repeated in the message. Printed raw, its escape byte would
    // reach the terminal as a control sequence.
    ProcessResult quoted = RunProgram("viewer", {"-\x1b]0;x"}, {});
    EXPECT_EQ(quoted.err.find('\x1b'), std::string::npos) << "the option is quoted";
    // ReadOptions accepts `-f` alone with OptionsRun, so status 1 here comes from the program
    // finding no image behind the options.
    ProcessResult none = RunProgram("viewer", {"-f"}, {});
    EXPECT_EQ(none.status, 1) << "options without an image, as no image";
    EXPECT_EQ(none.out, "");
}

// Empty files are enough for the folder test below: it reads the list straight after ListImages,
// and they are wanted in it although they hold no image data.
void Touch(const std::string& path) {
    FILE* file = fopen(path.c_str(), "w");
    if (file) fclose(file);
}

TEST(Options, RecursiveFoldersGoDepthFirstInNaturalOrderWithoutHiddenOnesOrLinks) {
    std::string top = ScratchDir() + "/top";
    // The order matters, as create_directory makes one level at a time: the empty name makes the
    // top folder itself, and `/b` has to exist before `/b/deeper`.
    for (const char* sub : {"", "/a2", "/b", "/.hidden", "/b/deeper"}) std::filesystem::create_directory(top + sub);
    for (const char* file : {"/a1.gif", "/a10.gif", "/a2/e.gif", "/b/c.gif", "/b/deeper/z.gif", "/.hidden/d.gif", "/.h.gif"})
        Touch(top + file);
    // From inside `/b` this link leads back to the top folder, so a walk that followed it would go
    // round in circles.
    ASSERT_EQ(symlink("..", (top + "/b/loop").c_str()), 0);
    ASSERT_EQ(symlink((top + "/a2").c_str(), (top + "/a3").c_str()), 0);
    ASSERT_EQ(symlink((top + "/a1.gif").c_str(), (top + "/a4.gif").c_str()), 0);
    for (int recursive : {0, 1}) {
        ResetMachine();
        viewerOptions.recursive = static_cast<uint16_t>(recursive);
        char* names[] = {top.data()};
        ListImages(1, names);
        std::vector<std::string> got;
        // The top folder's path is cut off the front, which leaves names that can be compared
        // whatever scratch directory was given out.
        for (int32_t i = 0; i < static_cast<int32_t>(imageList.entries.size()); ++i) got.push_back(std::string(EntryPath(i)).substr(top.size()));
        // Folders are sorted among the files and entered at their place: a1, then the contents of
        // a2, then a4 and a10, as the numbers compare by value and not digit by digit. Without
        // recursion the same order remains with the subfolders left out.
        std::vector<std::string> want = recursive
            ? std::vector<std::string>{"/a1.gif", "/a2/e.gif", "/a4.gif", "/a10.gif", "/b/c.gif", "/b/deeper/z.gif"}
            : std::vector<std::string>{"/a1.gif", "/a4.gif", "/a10.gif"};
        EXPECT_EQ(got, want) << "recursive " << recursive << ": a link to a file is a file, one to a folder is left out";
    }
}

TEST(Options, RecursiveFoldersStopAt64LevelsAndSaySoOnce) {
    std::string top = ScratchDir() + "/top";
    std::filesystem::create_directory(top);
    // A folder well within the limit with an image in it, so that the first run has something to
    // show and ends with 1 in spite of the two chains.
    std::string shallow = top + "/a";
    std::filesystem::create_directory(shallow);
    std::filesystem::copy_file(Numbered(2), shallow + "/in.bmp");
    // Two chains of 70 folders, an image at the end of each.
    std::string first;
    for (const char* chain : {"/d", "/e"}) {
        std::string path = top;
        for (int level = 1; level <= 70; ++level) {
            path += std::string(chain) + std::to_string(level);
            std::filesystem::create_directory(path);
            // Levels count from the folder named on the command line: d1 is level 1, d64 the last
            // one entered, d65 the first refused. Only the `/d` chain is remembered, since it
            // sorts before `/e` and the message names the first refusal.
            if (level == 65 && first.empty()) first = path;
        }
        std::filesystem::copy_file(Numbered(3), path + "/deep.bmp");
    }
    ProcessResult run = RunProgram("viewer", {"-r", top}, {"DOSPC_DISPLAY=headless", "DOSPC_KEYS=", "TMPDIR=" + ScratchDir()});
    EXPECT_EQ(run.status, 1) << run.err;
    // The whole of standard error is compared, so a second message for the `/e` chain would fail
    // here.
    EXPECT_EQ(run.err, "viewer: " + first + ": not entered: folders deeper than 64 levels below a named one are left out\n");

    // Started one folder further down, the chain still goes 69 levels below the named folder, and
    // its only image is out of reach. With nothing to show the status is 100, and the message
    // about the depth is still given.
    ProcessResult none = RunProgram("viewer", {"-r", top + "/d1"}, {"DOSPC_DISPLAY=headless", "DOSPC_KEYS=", "TMPDIR=" + ScratchDir()});
    EXPECT_EQ(none.status, 100);
    EXPECT_EQ(none.err.rfind("viewer: " + top + "/d1/", 0), 0u) << none.err;
    EXPECT_NE(none.err.find("not entered: folders deeper than 64 levels"), std::string::npos) << none.err;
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
    // With exactly two arguments a folder in second place is the work directory. The third
    // argument makes it part of the list, so the second shot has to be the image inside it.
    KeyRun run = RunWithKeys({a, dir + "/sub", z}, "shot Space shot Space shot", tmp);
    EXPECT_EQ(run.result.status, 1) << run.result.err;
    ASSERT_EQ(run.shots.size(), 3u);
    EXPECT_TRUE(run.shots[0] == Alone(a));
    EXPECT_TRUE(run.shots[1] == Alone(dir + "/sub/in.bmp"));
    EXPECT_TRUE(run.shots[2] == Alone(z));
    // The folder still holds its image, and the temporary directory is empty again once the viewer
    // has ended.
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/sub") == false && std::filesystem::is_empty(tmp));
}

// --- Fit ---------------------------------------------------------------------------------

// The lit box of a screenshot: the first and last lit column and row.
struct Box {
    // Both ends are inclusive; -1 stays where no pixel is lit.
    int left = -1, top = -1, right = -1, bottom = -1;
};
// Rows are scanned from the top, so the first lit pixel settles `top` and the latest one `bottom`.
// The columns need a true minimum and maximum, because a later row may reach further to either
// side.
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
    // One bright colour all over, so that the lit box is exactly the picture's extent on the black
    // screen.
    std::string wide = WriteScratchFile("wide.bmp", Solid(1000, 200, PaletteEntry{63, 0, 0}));
    std::string tall = WriteScratchFile("tall.bmp", Solid(200, 1000, PaletteEntry{63, 0, 0}));
    // The numbers are for 640 x 480. Wide at a half is 500 x 100: (640 - 500) / 2 = 70, down to a
    // multiple of 8 is 64, so columns 64 to 563, and rows 190 to 289. Tall is still 500 rows at a
    // half, so it goes to a quarter, 50 x 250: 295 becomes 288, and the rows are 115 to 364. A
    // third would fit too, but the zoom goes by halves. Home returns to full size at the top left
    // corner, cut off at column 639.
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
        // The case is picked out by its description, so the two texts have to change together. The
        // option goes in front, as behind the image it would be taken for a file name.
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
    // Numbers of the images wanted. Ctrl+End lands on the refused GIF and falls back to 12,
    // Ctrl+Home lands on the fake one and moves on to 0. Ten further is 10; the next ten would run
    // past the end and stop at 12; ten back is 2, and ten more stop at 0.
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
    // The zoom goes from 1x to 2x, then two steps down through 1x to 1/2x. Home restores the view
    // before the second S hides the line, so that the last shot can be compared with an untouched
    // run.
    KeyRun one = RunWithKeys({a}, "S shot + shot - - shot Home S shot");
    ASSERT_EQ(one.shots.size(), 4u);
    EXPECT_EQ(BottomText(one.shots[0]), "n5.bmp  45 x 30  4 bit BMP  zoom 1x");
    EXPECT_EQ(BottomText(one.shots[1]), "n5.bmp  45 x 30  4 bit BMP  zoom 2x");
    EXPECT_EQ(BottomText(one.shots[2]), "n5.bmp  45 x 30  4 bit BMP  zoom 1/2x");
    EXPECT_TRUE(one.shots[3] == Alone(a)) << "hidden again, the picture as it was: nothing went into the row store";

    // Before the step the fake file still counts, hence 1/3. Once it has been passed over it drops
    // out of both numbers, and the third file becomes 2/2. Messages take the place of the line for
    // a while: the shot right after Space shows the reason, the one 3 seconds later the normal
    // text.
    KeyRun list = RunWithKeys({a, fake, b}, "S shot Space shot wait:3000 shot Backspace F9 shot");
    ASSERT_EQ(list.shots.size(), 4u);
    EXPECT_EQ(BottomText(list.shots[0]), "n5.bmp  1/3  45 x 30  4 bit BMP  zoom 1x");
    EXPECT_EQ(BottomText(list.shots[1]), "passed over: fake.gif: not a GIF, BMP, PCX, PNG or JPEG image");
    EXPECT_EQ(BottomText(list.shots[2]), "n6.bmp  2/2  46 x 30  4 bit BMP  zoom 1x") << "the message gone, the count exact";
    EXPECT_EQ(BottomText(list.shots[3]), "slideshow 5 s");
}

// --- The slideshow -----------------------------------------------------------------------

TEST(Slideshow, StepsOnTheScriptsClockAndWrapsFromTheLastToTheFirst) {
    std::string a = Numbered(7), b = Numbered(8), c = Numbered(9);
    // Waits run on the script's clock, so the edge can be tested to the millisecond: nothing at
    // 4999, the step at 5000.
    KeyRun run = RunWithKeys({a, b, c}, "F9 wait:4999 shot wait:1 shot");
    ASSERT_EQ(run.shots.size(), 2u);
    EXPECT_TRUE(run.shots[0] == Alone(a)) << "5 seconds without an interval given";
    EXPECT_TRUE(run.shots[1] == Alone(b));

    // Space comes 500 ms into the first interval. Had the interval not started again, the show
    // would have moved on during the wait of 999; instead n8 stays until the last millisecond.
    // After the wrap to n7, F9 stops the show, and 3 seconds later the message is gone and the
    // image is still the same.
    KeyRun timed = RunWithKeys({"-s", "1", a, b, c},
                               "S wait:500 shot Space shot wait:999 shot wait:1 shot H wait:1000 shot F9 shot wait:3000 shot");
    ASSERT_EQ(timed.shots.size(), 7u);
    EXPECT_EQ(BottomText(timed.shots[0]), "n7.bmp  1/3  47 x 30  4 bit BMP  zoom 1x  slideshow 1 s");
    EXPECT_EQ(BottomText(timed.shots[1]).substr(0, 9), "n8.bmp  2") << "Space steps at once";
    EXPECT_EQ(BottomText(timed.shots[2]).substr(0, 9), "n8.bmp  2") << "and the interval starts again";
    EXPECT_EQ(BottomText(timed.shots[3]).substr(0, 9), "n9.bmp  3");
    EXPECT_EQ(BottomText(timed.shots[4]), "n7.bmp  1/3  47 x 30  4 bit BMP  zoom 1x  slideshow 1 s")
        << "a view key keeps the show going, and from the last image it goes on with the first";
    EXPECT_EQ(BottomText(timed.shots[5]), "slideshow stopped");
    EXPECT_EQ(BottomText(timed.shots[6]), "n7.bmp  1/3  47 x 30  4 bit BMP  zoom 1x");
}

TEST(Slideshow, TakesTenthsOfASecondAndADaysIntervalAndStaysOnALoneImage) {
    std::string a = Numbered(7), b = Numbered(8);
    // Half a second is kept as 5 tenths: at 499 ms the first image is still there, at 500 the
    // second, and 500 later the first again.
    KeyRun fast = RunWithKeys({"-s", "0.5", a, b}, "S wait:499 shot wait:1 shot wait:500 shot");
    ASSERT_EQ(fast.shots.size(), 3u);
    EXPECT_EQ(BottomText(fast.shots[0]), "n7.bmp  1/2  47 x 30  4 bit BMP  zoom 1x  slideshow 0.5 s");
    EXPECT_EQ(BottomText(fast.shots[1]).substr(0, 9), "n8.bmp  2");
    EXPECT_EQ(BottomText(fast.shots[2]).substr(0, 9), "n7.bmp  1") << "wrapped";

    // A day is 864000 tenths. Cut to 16 bits that would be 12032, and the line would read 1203.2
    // s.
    KeyRun day = RunWithKeys({"-s", "86400", a, b}, "S shot wait:1000 shot");
    ASSERT_EQ(day.shots.size(), 2u);
    EXPECT_EQ(BottomText(day.shots[0]), "n7.bmp  1/2  47 x 30  4 bit BMP  zoom 1x  slideshow 86400 s") << "not cut to 16 bits";
    EXPECT_EQ(BottomText(day.shots[1]).substr(0, 9), "n7.bmp  1");

    // Two full intervals pass, and the line still names the same image, with no place or count as
    // there is only one.
    KeyRun alone = RunWithKeys({"-s", "1", a}, "S wait:1000 shot wait:1000 shot");
    ASSERT_EQ(alone.shots.size(), 2u);
    EXPECT_EQ(BottomText(alone.shots[1]), "n7.bmp  47 x 30  4 bit BMP  zoom 1x  slideshow 1 s") << "one image: the show stays on it";
}


}  // namespace
