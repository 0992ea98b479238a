// Many images in one run: lists of files and folders stepped through with Space and
// Backspace, each step's screen against the image's own run; files that cannot be shown
// passed over with their reason; the exit statuses; the command lines of one image.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "frontends/testing.h"
#include "platform/frontend.h"
#include "platform/platform.h"
#include "shell/screens.h"
#include "shell/viewer.h"
#include "tests/image/colour_images.h"
#include "tests/support.h"

namespace {

using namespace colourtest;

const std::string loadError = "\r\nError loading image!!";

// A GIF that is recognised and then refused by its decoder (an image 0 pixels wide).
std::vector<uint8_t> RefusedGif() {
    return {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ',', 0, 0, 0, 0, 0, 0, 1, 0, 0};
}

std::vector<PaletteEntry> Rainbow() {
    std::vector<PaletteEntry> colours(256);
    for (int i = 0; i < 256; ++i)
        colours[i] = PaletteEntry{uint8_t((i * 5 + 3) % 64), uint8_t((i * 11 + 7) % 64), uint8_t(63 - i / 4)};
    return colours;
}

// Four pictures that differ from each other, in 256- and 16-colour modes.
struct Pictures {
    std::string gif, bmp8, bmp4, pcx;
};
const Pictures& TestPictures() {
    static Pictures pictures;
    if (pictures.gif.empty()) {
        std::string dir = ScratchDir();
        pictures.gif = dir + "/sample.gif";
        std::filesystem::copy_file(std::string(SOURCE_DIR) + "/samples/sample.gif", pictures.gif);
        pictures.bmp8 = WriteScratchFile("rainbow.bmp", Bmp(8, 400, 300, Rainbow(), [](int x, int y) { return uint8_t(x * 3 + y * 7); }));
        pictures.bmp4 = WriteScratchFile("blocks.bmp", Bmp(4, 200, 150, Rainbow(), [](int x, int y) { return uint8_t((x / 8 + y / 8) % 16); }));
        pictures.pcx = WriteScratchFile("stripes.pcx", Pcx16(100, 80, Rainbow(), [](int x, int) { return uint8_t(x / 7 % 16); }));
    }
    return pictures;
}

struct ListRun {
    ProcessResult result;
    std::vector<Picture> shots;
};

// Runs the viewer with the arguments and a key script in which "shot" stands for a fresh
// screenshot; the shots come back in order.
ListRun RunWithKeys(const std::vector<std::string>& args, const std::string& script, std::vector<std::string> env = {}) {
    std::string dir = ScratchDir();
    std::vector<std::string> paths;
    std::string keys = KeysWithShots(script, dir, &paths);
    env.push_back("DOSPC_KEYS=" + keys);
    env.push_back("TMPDIR=" + dir);
    ListRun run;
    run.result = RunProgram("viewer", args, env);
    for (const std::string& path : paths) {
        run.shots.push_back(ReadPng(path));
        EXPECT_GT(run.shots.back().width, 0) << "no screenshot " << path << ": " << run.result.err;
    }
    return run;
}

// The screen of the image run alone, and what its run says on standard error.
struct Alone {
    Picture shot;
    std::string err;
    int status;
};
Alone RunAlone(const std::string& image, const std::vector<std::string>& env = {}, const std::string& keys = "shot") {
    ListRun run = RunWithKeys({image}, keys, env);
    Alone alone{run.shots.empty() ? Picture{} : run.shots[0], run.result.err, run.result.status};
    return alone;
}

// Checks each shot against the alone run of the image named for it.
void ExpectShots(const ListRun& run, const std::vector<std::string>& images, const std::vector<std::string>& env = {}) {
    ASSERT_EQ(run.shots.size(), images.size()) << run.result.err;
    std::map<std::string, Picture> alone;
    for (size_t i = 0; i < images.size(); ++i) {
        if (!alone.count(images[i])) alone[images[i]] = RunAlone(images[i], env).shot;
        ASSERT_GT(alone[images[i]].width, 0) << images[i];
        EXPECT_TRUE(run.shots[i] == alone[images[i]]) << "step " << i << " does not show " << images[i];
    }
}

TEST(Browse, AListOfFilesStepsBothWaysAndStopsAtItsEnds) {
    const Pictures& p = TestPictures();
    for (const char* memory : {"DOSPC_MEMORY_KB=", "DOSPC_MEMORY_KB=200"}) {   // rows in memory, in the work file
        SCOPED_TRACE(memory);
        std::vector<std::string> env = {memory};
        ListRun run = RunWithKeys({p.gif, p.bmp8, p.bmp4, p.pcx},
                              "shot Space shot Space shot Space shot Space shot Backspace shot "
                              "Backspace Backspace Backspace shot Backspace shot", env);
        EXPECT_EQ(run.result.status, 1);
        EXPECT_EQ(run.result.out, "");
        EXPECT_EQ(run.result.err, "");
        ExpectShots(run, {p.gif, p.bmp8, p.bmp4, p.pcx, p.pcx, p.bmp4, p.gif, p.gif}, env);
    }
}

// Each image comes as at a fresh start: zoom, turns, a forced mode and colour changes of
// the one before are gone, and a mode forced with a function key is for that image only.
// Space or Backspace on the palette swatches only closes them, as a key closes the help
// screen; the next one steps.
TEST(Browse, AStepKeyOnThePaletteOnlyClosesIt) {
    const Pictures& p = TestPictures();
    ListRun run = RunWithKeys({p.gif, p.bmp8, p.pcx}, "p Space shot Space shot p Backspace shot Backspace shot "
                                                      "F1 Space shot");
    EXPECT_EQ(run.result.status, 1) << run.result.err;
    ExpectShots(run, {p.gif, p.bmp8, p.bmp8, p.gif, p.gif});
}

TEST(Browse, EachImageLoadsAsAFreshStart) {
    const Pictures& p = TestPictures();
    ListRun run = RunWithKeys({p.bmp4, p.gif, p.bmp8},
                          "F4 Alt+r Alt+g + ] Space shot Backspace shot Alt+r shot Space Space + F7 shot Backspace shot");
    EXPECT_EQ(run.result.status, 1);
    ASSERT_EQ(run.shots.size(), 5u);
    EXPECT_TRUE(run.shots[0] == RunAlone(p.gif).shot);
    EXPECT_TRUE(run.shots[1] == RunAlone(p.bmp4).shot) << "mode, view and colours of its own start";
    EXPECT_TRUE(run.shots[2] == RunAlone(p.bmp4, {}, "Alt+r shot").shot) << "no colour offsets of before";
    EXPECT_EQ(run.shots[3].width, 320) << "F7 forced mode 19 for that image";
    EXPECT_TRUE(run.shots[4] == RunAlone(p.gif).shot);
}

TEST(Browse, AFolderShowsItsImagesInNaturalOrderAndLeavesOutTheRest) {
    const Pictures& p = TestPictures();
    std::string dir = ScratchDir();
    auto copy = [&](const std::string& from, const std::string& name) {
        std::filesystem::copy_file(from, dir + "/" + name);
        return dir + "/" + name;
    };
    std::string first = copy(p.pcx, "img1.pcx");
    std::string second = copy(p.bmp8, "img2.bmp");
    std::string third = copy(p.gif, "img10.gif");
    copy(p.gif, ".hidden.gif");
    std::filesystem::create_directory(dir + "/sub");
    copy(p.bmp4, "sub/a.bmp");
    for (const char* text : {"notes.txt", "readme", "empty.gif"}) {
        std::filesystem::copy_file(WriteScratchFile(text, {'h', 'i', '\n'}), dir + "/" + text);
    }
    std::filesystem::copy_file(WriteScratchFile("zz.gif", RefusedGif()), dir + "/zz-refused.gif");
    symlink(first.c_str(), (dir + "/img3-link.pcx").c_str());
    mkfifo((dir + "/img4.fifo").c_str(), 0600);

    ListRun run = RunWithKeys({dir}, "Backspace shot Space shot Space shot Space shot Space shot Space shot Backspace shot");
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.result.out, "");
    // The refused GIF is an image by its first bytes, but the probe applies the decoder's header check: it is
    // passed over with the other files that cannot be shown, though refused alone.
    Alone refused = RunAlone(dir + "/zz-refused.gif");
    EXPECT_EQ(refused.status, 100);
    EXPECT_EQ(run.result.err, "");
    ExpectShots(run, {first, second, dir + "/img3-link.pcx", third, third, third, dir + "/img3-link.pcx"});
}

// Files that cannot be shown, at both ends and in the middle: each said once, in the
// words of its own run, and passed over in the direction of the step.
TEST(Browse, FilesThatCannotBeShownArePassedOverAtTheEndsAndInTheMiddle) {
    const Pictures& p = TestPictures();
    std::string dir = ScratchDir();
    std::string missing = dir + "/missing.gif";
    std::string text = WriteScratchFile("notes.txt", {'h', 'i', '\n'});
    std::string empty = WriteScratchFile("empty.gif", {});
    std::string refused = WriteScratchFile("refused.gif", RefusedGif());
    std::string refusedToo = WriteScratchFile("refused-too.gif", RefusedGif());
    std::string missingToo = dir + "/missing-too.bmp";
    std::vector<std::string> list = {missing, text, p.bmp8, empty, refused, p.gif, refusedToo, missingToo};
    ListRun run = RunWithKeys(list, "shot Space shot Space shot Backspace shot Backspace shot Space shot");
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.result.out, "");
    std::string want;
    for (const std::string& file : {missing, text, empty, refused, refusedToo, missingToo}) want += RunAlone(file).err;
    EXPECT_EQ(run.result.err, want);
    ExpectShots(run, {p.bmp8, p.gif, p.gif, p.bmp8, p.bmp8, p.gif});
}

TEST(Browse, ExitStatuses) {
    const Pictures& p = TestPictures();
    std::string text = WriteScratchFile("notes.txt", {'h', 'i', '\n'});
    std::string missing = ScratchDir() + "/missing.gif";
    std::string emptyFolder = ScratchDir();
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string keys;
        std::vector<std::string> env;
        int status;
        std::string out;
        int errLines;
    } cases[] = {
        {"a normal end", {p.gif, p.bmp8}, "Space Esc", {}, 1, "", 0},
        {"the right button", {p.gif, p.bmp8}, "Space RightClick", {}, 1, "", 0},
        {"ESC during the load of the first image", {p.gif, p.bmp8}, "~Esc", {}, 105, "", 0},
        {"ESC during the load after the first failed", {missing, p.gif}, "~Esc", {}, 105, "", 1},
        {"ESC during the load of a stepped-to image", {p.gif, p.bmp8}, "Space ~Esc", {}, 105, "", 0},
        {"ESC during the load of an image stepped back to", {p.gif, p.bmp8}, "Space Backspace ~Esc", {}, 105, "", 0},
        {"a cancelled mode switch ends as before", {p.gif, p.bmp8}, "Space F6 ~Esc", {}, 1, "", 0},
        {"nothing can be shown: the first one's status", {missing, text}, "Esc", {}, 100, loadError, 2},
        {"no video mode for any image", {p.gif, text, p.bmp8}, "Esc", {"DOSPC_ADAPTER=mda"}, 104, loadError, 3},
        {"a folder without images", {emptyFolder}, "Esc", {}, 100, loadError, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListRun run = RunWithKeys(c.args, c.keys, c.env);
        EXPECT_EQ(run.result.status, c.status);
        EXPECT_EQ(run.result.out, c.out);
        EXPECT_EQ(std::count(run.result.err.begin(), run.result.err.end(), '\n'), c.errLines) << run.result.err;
    }
}

// Where the work file of a run lies: the directory of the unnamed file it holds open.
std::string WorkFileDirectory(const std::vector<std::string>& args, const std::string& tmp, const std::string& cwd) {
    std::string ready = ScratchDir() + "/ready.png";
    std::string viewer = BinaryPath("viewer");
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(127);
        setenv("DOSPC_DISPLAY", "headless", 1);
        setenv("DOSPC_KEYS", ("shot:" + ready + " wait:20000").c_str(), 1);
        setenv("TMPDIR", tmp.c_str(), 1);
        freopen("/dev/null", "w", stderr);
        std::vector<char*> argv = {viewer.data()};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(viewer.c_str(), argv.data());
        _exit(127);
    }
    for (int i = 0; i < 5000 && !std::filesystem::exists(ready); ++i) usleep(2000);
    usleep(30000);
    std::string where;
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        if (target.size() > 10 && target.substr(target.size() - 10) == " (deleted)")
            where = std::filesystem::path(target).parent_path().string();
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return where;
}

// The command lines of one image mean what they meant: IMAGE, IMAGE WORKDIR, IMAGE ''
// (the current directory); IMAGE NOTADIR is two images, and three arguments are a list.
TEST(Browse, TheCommandLinesOfOneImageKeepTheirMeaning) {
    const Pictures& p = TestPictures();
    std::string tmp = ScratchDir(), work = ScratchDir(), cwd = ScratchDir();
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string workDirectory;
        std::vector<std::string> shown;   // after "shot Space shot"
    } cases[] = {
        {"IMAGE", {p.bmp8}, tmp, {p.bmp8, p.bmp8}},
        {"IMAGE WORKDIR", {p.bmp8, work}, work, {p.bmp8, p.bmp8}},
        {"IMAGE WORKDIR/", {p.bmp8, work + "/"}, work, {p.bmp8, p.bmp8}},
        {"IMAGE ''", {p.bmp8, ""}, cwd, {p.bmp8, p.bmp8}},
        {"IMAGE FOLDER IMAGE", {p.bmp8, work, p.gif}, tmp, {p.bmp8, p.gif}},
        {"IMAGE IMAGE", {p.bmp8, p.gif}, tmp, {p.bmp8, p.gif}},
        {"FOLDER FOLDER", {std::filesystem::path(p.bmp8).parent_path().string(), std::filesystem::path(p.gif).parent_path().string()},
         tmp, {p.bmp8, p.gif}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> env = {"DOSPC_MEMORY_KB=200"};   // the rows in the work file
        EXPECT_EQ(WorkFileDirectory(c.args, tmp, cwd), c.workDirectory);
        ListRun run = RunWithKeys(c.args, "shot Space shot", env);
        EXPECT_EQ(run.result.status, 1);
        EXPECT_EQ(run.result.err, "");
        ExpectShots(run, c.shown, env);
        EXPECT_TRUE(std::filesystem::is_empty(work) && std::filesystem::is_empty(cwd) && std::filesystem::is_empty(tmp))
            << "no work file left";
    }
}

}  // namespace

extern const uint8_t font8x16[256 * 16];

namespace {

// The help lists Space and Backspace below the other keys only while several images are
// browsed; with one (a folder of one image among other files, too) it stays as it was.
TEST(Browse, HelpNamesSpaceAndBackspaceOnlyForSeveralImages) {
    const Pictures& p = TestPictures();
    std::string folder = ScratchDir();
    std::filesystem::copy_file(p.gif, folder + "/only.gif");
    std::filesystem::copy_file(WriteScratchFile("notes.txt", {'h', 'i'}), folder + "/notes.txt");
    Picture one = RunWithKeys({p.gif}, "F1 shot").shots.at(0);
    ASSERT_EQ(one.width, 640);
    ASSERT_EQ(one.height, 400);
    EXPECT_TRUE(RunWithKeys({folder}, "F1 shot").shots.at(0) == one);
    Picture several = RunWithKeys({p.gif, p.bmp8}, "F1 shot").shots.at(0);
    ASSERT_EQ(several.width, 640);
    // The one-image screen a row higher, then the list's lines in rows 22 to 25.
    std::vector<std::string> rows(25, std::string(80, ' '));
    for (const ListHelpLine& line : listHelpLines) {
        EXPECT_LE(line.column - 1 + static_cast<int>(strlen(line.text)), 79) << line.text << ": no wrap, no scroll";
        rows[static_cast<size_t>(line.row - 1)].replace(static_cast<size_t>(line.column - 1), strlen(line.text), line.text);
    }
    EXPECT_NE(rows[21].find("Space, Backspace"), std::string::npos);
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 640; ++x) {
            int row = y / 16;
            uint32_t want = row < 21 ? one.At(x, y + 16) : 0u;
            if (row >= 21) {
                uint8_t glyph = static_cast<uint8_t>(rows[static_cast<size_t>(row)][static_cast<size_t>(x / 8)]);
                want = font8x16[16 * glyph + y % 16] & (0x80 >> (x % 8)) ? 0xFFFFFFu : 0u;
            }
            ASSERT_EQ(several.At(x, y), want) << "pixel (" << x << ", " << y << ")";
        }
    }
}

// --- The program in this process: the title and files dropped on the window ---------

class BrowseHere : public MachineTest {
protected:
    // The viewer with the arguments and a key script; its exit status.
    int16_t RunHere(std::vector<std::string> args, const std::string& keys, const std::vector<std::string>& drop = {}) {
        args.insert(args.begin(), "/usr/bin/viewer");
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        PlatformStart(static_cast<int>(args.size()), argv.data());   // names the program "viewer"
        ResetMachine();
        EXPECT_EQ(QueueKeyScript(keys.c_str()), 1);
        std::vector<const char*> paths;
        for (const std::string& path : drop) paths.push_back(path.c_str());
        if (!paths.empty()) RequestOpen(paths.data(), static_cast<int>(paths.size()));   // taken at the first key wait
        return RunViewer(static_cast<int>(args.size()), argv.data());
    }
    void TearDown() override { ResetMachine(); }
};

std::string FolderOfThree(std::string* first) {
    const Pictures& p = TestPictures();
    std::string folder = ScratchDir();
    std::filesystem::copy_file(p.pcx, folder + "/pic1.pcx");
    std::filesystem::copy_file(p.bmp4, folder + "/pic2.bmp");
    std::filesystem::copy_file(p.gif, folder + "/pic10.gif");
    for (const char* text : {"a.txt", "b.txt", "pic3.txt", "z.doc"})
        std::filesystem::copy_file(WriteScratchFile(text, {'h', 'i'}), folder + "/" + text);
    if (first) *first = folder + "/pic1.pcx";
    return folder;
}

TEST_F(BrowseHere, TheTitleNamesTheImageAndItsPlace) {
    const Pictures& p = TestPictures();
    std::string missing = ScratchDir() + "/missing.gif";
    std::string folder = FolderOfThree(nullptr);
    std::string hostile = ScratchDir() + "/evil\x1b]0;PWNED\x07.gif";
    std::string bidi = ScratchDir() + "/rtl\xe2\x80\xaegnp.gif";
    std::filesystem::copy_file(p.gif, hostile);
    std::filesystem::copy_file(p.gif, bidi);
    struct Case {
        std::vector<std::string> args;
        const char* keys;
        const char* title;
    } cases[] = {
        {{p.gif}, "Space Esc", "sample.gif - viewer"},
        {{p.gif, p.bmp8}, "Esc", "sample.gif (1 of 2) - viewer"},
        {{p.gif, p.bmp8}, "Space Esc", "rainbow.bmp (2 of 2) - viewer"},
        {{p.gif, missing, p.bmp8}, "Space Esc", "rainbow.bmp (2 of 2) - viewer"},   // one passed over
        {{folder}, "Esc", "pic1.pcx (1 of 3) - viewer"},   // the folder's other files probed while idle
        {{folder + "/"}, "Space Space Esc", "pic10.gif (3 of 3) - viewer"},
        {{folder, p.gif}, "Space Space Space Esc", "sample.gif (4 of 4) - viewer"},
        {{p.gif, folder}, "Space Esc", "sample.gif - viewer"},   // IMAGE WORKDIR
        {{"-"}, "Esc", "standard input - viewer"},
        // A hostile name is quoted as the messages quote it; the count stays outside.
        {{hostile, p.bmp8}, "Esc", "$'evil\\033]0;PWNED\\007.gif' (1 of 2) - viewer"},
        {{p.bmp8, bidi}, "Space Esc", "$'rtl\\342\\200\\256gnp.gif' (2 of 2) - viewer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        RunHere(c.args, c.keys);
        EXPECT_STREQ(ScreenTitle(), c.title);
    }
}

TEST_F(BrowseHere, DroppedFilesBecomeTheListAndShowTheirFirst) {
    const Pictures& p = TestPictures();
    std::string first;
    std::string folder = FolderOfThree(&first);
    std::string dir = ScratchDir();
    EXPECT_EQ(RunHere({p.gif}, "shot:" + dir + "/x.png Backspace shot:" + dir + "/y.png Space shot:" + dir + "/z.png",
                      {p.bmp8, folder}), 1);
    EXPECT_TRUE(ReadPng(dir + "/x.png") == RunAlone(p.bmp8).shot) << "the first of the drop";
    EXPECT_TRUE(ReadPng(dir + "/y.png") == RunAlone(p.bmp8).shot) << "nothing before it";
    EXPECT_TRUE(ReadPng(dir + "/z.png") == RunAlone(first).shot) << "the folder's first next";
    EXPECT_STREQ(ScreenTitle(), "pic1.pcx (2 of 4) - viewer");
}

// The load error's screen is the last before the viewer ends: files dropped on it are
// refused rather than lost, a request waiting from before is let go.
TEST_F(BrowseHere, TheLoadErrorsScreenTakesNoDrops) {
    std::string refused = WriteScratchFile("refused.gif", RefusedGif());
    EXPECT_EQ(RunHere({refused}, "Esc"), LoadBadFile);
    EXPECT_EQ(OpenRequestsAccepted(), 0);
    const char* path = refused.c_str();
    RequestOpen(&path, 1);
    EXPECT_EQ(DosOpenRequestSize(), 0u);
    // A viewer that shows its picture takes them.
    EXPECT_EQ(RunHere({TestPictures().gif}, "Esc"), 1);
    EXPECT_EQ(OpenRequestsAccepted(), 1);
}

TEST_F(BrowseHere, ADropOfNothingThatCanBeShownKeepsTheListAndThePicture) {
    const Pictures& p = TestPictures();
    std::string text = WriteScratchFile("notes.txt", {'h', 'i'});
    std::string refused = WriteScratchFile("refused.gif", RefusedGif());   // takes the picture away
    std::string empty = ScratchDir();
    std::string dir = ScratchDir();
    for (bool withRefused : {false, true}) {
        SCOPED_TRACE(withRefused ? "the picture was given up" : "the picture stayed");
        std::vector<std::string> drop = {text, empty};
        if (withRefused) drop.push_back(refused);
        EXPECT_EQ(RunHere({p.gif, p.bmp8}, "shot:" + dir + "/x.png Space shot:" + dir + "/y.png", drop), 1);
        EXPECT_TRUE(ReadPng(dir + "/x.png") == RunAlone(p.gif).shot);
        EXPECT_TRUE(ReadPng(dir + "/y.png") == RunAlone(p.bmp8).shot) << "the list before goes on";
        EXPECT_STREQ(ScreenTitle(), "rainbow.bmp (2 of 2) - viewer");
    }
}

}  // namespace
