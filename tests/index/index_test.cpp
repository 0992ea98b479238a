// The thumbnail index: its page, its frames and failures, Enter, the folders' files that
// are no images, the two-colour mode, and the thumbnails' making (an animation's from its
// first frame) and shape.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "decode/gif_animation.h"
#include "index/thumbnails.h"
#include "load/load.h"
#include "platform/bios.h"
#include "platform/frontend.h"
#include "shell/image_list.h"
#include "shell/viewer.h"
#include "tests/shell/key_runs.h"
#include "tests/support.h"
#include "tools/gif_encoder.h"

namespace {

using namespace browsetest;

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

// However the page's last file turns out (an image, a named file that cannot be shown,
// or a folder's file that is no image and leaves the page), every image on it is drawn:
// the thumbnails made before it are not left behind.
TEST(Index, EveryThumbnailOfAPageIsDrawnWhateverItsLastFileIs) {
    std::string dir = ScratchDir();
    std::filesystem::copy_file(Numbered(16), dir + "/a.bmp");
    std::filesystem::copy_file(Numbered(17), dir + "/b.bmp");
    std::filesystem::copy_file(WriteScratchFile("notes.txt", {'h', 'i'}), dir + "/c.txt");
    struct Case {
        const char* last;
        std::vector<std::string> args;
        int cells, images;
    } cases[] = {
        {"an image", {dir + "/a.bmp", dir + "/b.bmp", Numbered(18)}, 3, 3},
        {"a named file that cannot be shown", {dir + "/a.bmp", dir + "/b.bmp", RefusedGif()}, 3, 2},
        {"a folder's file that is no image", {dir}, 2, 2},
    };
    for (const Case& c : cases) {
        for (const char* adapter : {"vga", "cga"}) {
            std::vector<std::string> paths;
            std::vector<std::string> args = {"-t"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            ProcessResult run = RunProgram("viewer", args, {"DOSPC_KEYS=" + KeysWithShots("shot", ScratchDir(), &paths),
                                                            "DOSPC_ADAPTER=" + std::string(adapter)});
            EXPECT_EQ(run.status, 1) << run.err;
            Picture page = ReadPng(paths.at(0));
            ASSERT_GT(page.width, 0) << c.last << " on " << adapter;
            int cellHeight = page.height == 480 ? 112 : 48;
            for (int cell = 0; cell < 4; ++cell) {
                int lit = 0;   // inside the box, clear of its frame
                for (int y = 8; y < cellHeight - 24; ++y)
                    for (int x = cell * 128 + 8; x < cell * 128 + 120; ++x) lit += Lit(page, x, y);
                std::string where = std::string(c.last) + " on " + adapter + ", cell " + std::to_string(cell);
                if (cell < c.images) EXPECT_GT(lit, 300) << where << ": a thumbnail";
                else if (cell < c.cells) EXPECT_TRUE(lit > 20 && lit < 300) << where << ": crossed, lit " << lit;
                else EXPECT_EQ(lit, 0) << where << ": no cell";
            }
        }
    }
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

// An animation whose tables bring more than 256 colours: its thumbnail is its first
// frame in that frame's own colours, and nothing of its frames is counted for it.
TEST_F(ThumbnailWork, AnAnimationsThumbnailIsItsFirstFrameInItsOwnColours) {
    gifenc::Animation animation;
    animation.width = 64;
    animation.height = 48;
    for (int f = 0; f < 2; ++f) {
        gifenc::Frame frame;
        frame.width = 64;
        frame.height = 48;
        frame.bits = 8;
        frame.palette.resize(768);
        for (int i = 0; i < 256; ++i) {   // 256 colours of its own, at values the DAC shows exactly
            int six[3] = {i % 64, i / 64 * 20, 10 + 30 * f};
            for (int c = 0; c < 3; ++c) frame.palette[static_cast<size_t>(3 * i + c)] = static_cast<uint8_t>(six[c] << 2 | six[c] >> 4);
        }
        frame.pixels.assign(64u * 48u, static_cast<uint8_t>(10 + f));
        animation.frames.push_back(frame);
    }
    std::string path = WriteScratchFile("tables.gif", gifenc::EncodeAnimation(animation));
    std::string tmp = ScratchDir();
    snprintf(workFilePath, sizeof workFilePath, "%s/work", tmp.c_str());
    char* names[] = {path.data()};
    ListImages(1, names);
    ASSERT_EQ(MakeThumbnail(0, 112, 88, 1000), 1);
    Thumbnail* made = FindThumbnail(0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(gifAnimation.choosing, 1);
    EXPECT_EQ(gifAnimation.countAt, 0u) << "no frame counted";
    int six[3] = {10, 0, 10};   // entry 10 of the first frame's table
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(made->rgb[static_cast<size_t>(c)], six[c] * 255 / 63.0, 1.0) << "component " << c;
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
