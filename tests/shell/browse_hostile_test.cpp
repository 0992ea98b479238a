// Browsing that outlives what others do to its files: folder members swapped, emptied,
// removed or failing after the listing, stalled and numerous streams, keys typed before
// ESC, a headless run over a stream that never ends, and shot: over a planted link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frontends/testing.h"
#include "load/load.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "shell/browse.h"
#include "shell/commands.h"
#include "shell/image_list.h"
#include "shell/screens.h"
#include "shell/viewer.h"
#include "tests/support.h"
#include "view/view_state.h"

namespace {

namespace fs = std::filesystem;

const std::string sample = std::string(SOURCE_DIR) + "/samples/sample.gif";
const std::string sample16 = std::string(SOURCE_DIR) + "/samples/sample-640x480-16.gif";

// A GIF that is recognised and then refused by its decoder (pixel aspect byte 49).
// A GIF whose header passes the probe and whose load fails: LZW code size 12.
const std::vector<uint8_t> refusedGif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0,
                                         ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 12, 1, 0, 0, ';'};

std::vector<uint32_t> Screen() {
    ScreenShape shape = CurrentScreenShape();
    std::vector<uint32_t> pixels(static_cast<size_t>(shape.width) * static_cast<size_t>(shape.height));
    RenderScreen(pixels.data());
    return pixels;
}

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

// --- In this process: a folder listed, then changed under the viewer --------------------

class HostileFolder : public MachineTest {
public:
    std::string folder;

    // a.gif (shown first), b.gif (the member that is changed), c.gif.
    void SetUp() override {
        MachineTest::SetUp();
        folder = ScratchDir();
        fs::copy_file(sample, folder + "/a.gif");
        fs::copy_file(sample16, folder + "/b.gif");
        fs::copy_file(sample16, folder + "/c.gif");
        DosTempName(workFilePath, DosPathMax);
        std::string name = folder;
        char* names[] = {name.data()};
        ASSERT_EQ(ListImages(1, names), 3);
        ASSERT_EQ(ShowFirstImage(), LoadDone);
    }
    void TearDown() override {
        ReleaseLoad();
        ResetMachine();
    }
    // The idle probing to its end; headless, its input polls hand out the ESC of a
    // script that has ended, which is taken away again.
    static void ProbeAll() {
        while (ProbeAhead()) {
        }
        uint16_t key = 0;
        while (KeyPeek(&key)) KeyRead();
    }
    void Replace(const std::string& name, const std::function<void(const std::string&)>& with) {
        std::string path = folder + "/" + name;
        fs::remove(path);
        with(path);
    }
};

// A member changed after the listing (and after its probe, for those that were probed):
// each is passed over with one line, the step goes on past it, nothing waits and the
// critical-error screen never comes.
TEST_F(HostileFolder, AMemberChangedAfterTheListingIsPassedOverWithItsReason) {
    int writer = -1;   // keeps a FIFO's writer, so that reading it would never end
    struct Case {
        const char* what;
        std::function<void(const std::string&)> change;
        const char* reason;   // "" when the member is no image at all and is left out quietly
    } cases[] = {
        {"a FIFO with a writer that sends nothing",
         [&](const std::string& path) {
             mkfifo(path.c_str(), 0600);
             writer = open(path.c_str(), O_RDWR | O_CLOEXEC);
         },
         "not a regular file: a pipe or FIFO"},
        {"a link to a device", [](const std::string& path) { fs::create_symlink("/dev/zero", path); },
         "not a regular file: a character device"},
        {"a link to /proc/self/mem, whose reads fail with EIO",
         [](const std::string& path) { fs::create_symlink("/proc/self/mem", path); }, "device error"},
        {"removed", [](const std::string&) {}, "no such file"},
        {"overwritten with text", [](const std::string& path) { WriteWholeFile(path, {'h', 'i', '\n'}); }, ""},
    };
    for (bool probedBefore : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (probedBefore ? ", after its probe" : ""));
            SetUp();
            if (probedBefore) {
                ProbeAll();
                ASSERT_EQ(imageList.entries[1].state, EntryRecognised);
            }
            Replace("b.gif", c.change);
            testing::internal::CaptureStderr();
            auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(StepImage(1), 0);
            std::string err = testing::internal::GetCapturedStderr();
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "nothing waits";
            EXPECT_EQ(imageList.shown, 2) << "c.gif";
            if (c.reason[0] == 0) {
                EXPECT_EQ(err, "");
            } else {
                EXPECT_EQ(Lines(err), 1) << err;
                EXPECT_NE(err.find("b.gif"), std::string::npos) << err;
                EXPECT_NE(err.find(c.reason), std::string::npos) << err;
            }
            if (writer >= 0) close(writer);
            writer = -1;
            TearDown();
        }
    }
}

// A device error while a member is probed in the background passes it over with a
// reason; the run goes on, and the member is never loaded for the user.
TEST_F(HostileFolder, ADeviceErrorInTheBackgroundProbeIsNoCriticalError) {
    InjectDeviceError("read", 1);   // the next read: the probe of b.gif
    testing::internal::CaptureStderr();
    ProbeAll();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Lines(err), 1) << err;
    EXPECT_NE(err.find("b.gif: device error: Input/output error"), std::string::npos) << err;
    EXPECT_EQ(ImagesInList(), 2);
    EXPECT_EQ(StepImage(1), 0);
    EXPECT_EQ(imageList.shown, 2) << "c.gif, past b.gif";
}

// When nothing further can be shown, the picture, its view and its colours stay as they
// were: also when a file that passed its probe takes the picture away at its load, and
// when the whole folder has gone.
TEST_F(HostileFolder, WhenNothingFurtherCanBeShownThePictureAndItsViewStay) {
    struct Case {
        const char* what;
        std::function<void(HostileFolder*)> change;
        int lines;
    } cases[] = {
        {"the rest refused at their loads",
         [](HostileFolder* test) {
             for (const char* name : {"b.gif", "c.gif"})
                 test->Replace(name, [](const std::string& path) { WriteWholeFile(path, refusedGif); });
         },
         2},
        {"the folder deleted", [](HostileFolder* test) { fs::remove_all(test->folder); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        ASSERT_EQ(StepImage(1), 0);   // b.gif, 16 colours, then back to a.gif
        ASSERT_EQ(StepImage(-1), 0);
        // Zoomed in, turned and moved: the view a reload from scratch would lose.
        for (uint16_t key : {0x0D2B /* + */, 0x1B5D /* ] */, 0x4D00 /* Right */}) KeyboardPush(key);
        QueueKeyScript("Esc");
        while (HandleNextKey() == 0) {
        }
        ViewState view = viewState;
        std::vector<uint32_t> before = Screen();
        c.change(this);
        testing::internal::CaptureStderr();
        EXPECT_EQ(StepImage(1), 0) << "the run goes on";
        EXPECT_EQ(StepImage(1), 0) << "and again: each failure is said once";
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Lines(err), c.lines) << err;
        EXPECT_EQ(imageList.shown, 0);
        EXPECT_EQ(viewState.zoomLevel, view.zoomLevel);
        EXPECT_EQ(viewState.rotation, view.rotation);
        EXPECT_EQ(viewState.originX, view.originX);
        EXPECT_EQ(viewState.originY, view.originY);
        EXPECT_TRUE(Screen() == before) << "the same picture";
        TearDown();
    }
}

// The keys typed while a large folder is probed in the background are taken between its
// slices: ESC quits long before the last file is probed.
TEST_F(HostileFolder, KeysDoNotWaitForTheProbingOfAFolder) {
    std::string large = ScratchDir();
    fs::copy_file(sample, large + "/a.gif");
    for (int i = 0; i < 200; ++i) WriteWholeFile(large + "/note" + std::to_string(i) + ".txt", {'h', 'i'});
    char program[] = "viewer";
    std::string name = large;
    char* argv[] = {program, name.data(), nullptr};
    ASSERT_EQ(QueueKeyScript("Esc"), 1);
    EXPECT_EQ(RunViewer(2, argv), 1);
    EXPECT_LT(imageList.probeNext, 100);
}

// A member that cannot be read is said, and the step goes past it. Root reads every file,
// so as root the viewer runs as nobody.
TEST(HostileRuns, AnUnreadableMemberIsSaid) {
    bool root = geteuid() == 0;
    if (root && access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "root reads every file";
    char pattern[] = "/tmp/viewer-unreadable-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string folder = pattern;
    chmod(folder.c_str(), 0755);
    for (const char* name : {"a.gif", "b.gif", "c.gif"}) fs::copy_file(sample, folder + "/" + name);
    chmod((folder + "/b.gif").c_str(), 0);
    std::string viewer = BinaryPath("viewer");
    std::vector<std::string> args = {folder};
    if (root) args = {"--reuid=65534", "--regid=65534", "--clear-groups", viewer, folder};
    ProcessResult result = RunProgram(root ? "/usr/bin/setpriv" : viewer, args,
                                      {"DOSPC_KEYS=Space Esc", "TMPDIR=/tmp"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "viewer: " + folder + "/b.gif: permission denied\n");
    fs::remove_all(folder);
}

// --- Whole runs ------------------------------------------------------------------------

// A pipe whose writer this test holds and never writes to: a stream that stalls. Its
// reading end is passed on to the viewer as /dev/fd/N.
struct StalledPipe {
    int read = -1, write = -1;
    StalledPipe() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return;
        read = ends[0];
        write = ends[1];
        fcntl(read, F_SETFD, 0);   // inherited by the viewer
    }
    ~StalledPipe() {
        close(read);
        close(write);
    }
    std::string Path() const { return "/dev/fd/" + std::to_string(read); }
};

struct ScriptedRun {
    const char* what;
    std::vector<std::string> args;
    const char* keys;   // nullptr: no key script at all
    int status;
    std::vector<std::string> lines;   // what each line on standard error holds, in order
};

void ExpectRun(const ScriptedRun& run) {
    SCOPED_TRACE(run.what);
    std::vector<std::string> env;
    if (run.keys) env.push_back(std::string("DOSPC_KEYS=") + run.keys);
    env.push_back("TMPDIR=" + ScratchDir());
    auto start = std::chrono::steady_clock::now();
    ProcessResult result = RunProgram("viewer", run.args, env, 20);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(result.status, run.status) << result.err;
    EXPECT_EQ(Lines(result.err), static_cast<int>(run.lines.size())) << result.err;
    size_t at = 0;
    for (const std::string& line : run.lines) {
        size_t found = result.err.find(line, at);
        EXPECT_NE(found, std::string::npos) << "no \"" << line << "\" in: " << result.err;
        if (found != std::string::npos) at = found + line.size();
    }
}

// ESC stops a stalled stream whatever was typed before it, also one reached with Space
// and one with a file after it: the run ends with 105 and says nothing. A scripted run
// over a stalled stream ends by itself, as its script's closing Esc stops the reading.
TEST(HostileRuns, EscStopsAStalledStreamWhateverCameBeforeIt) {
    StalledPipe stalled;
    std::string stream = stalled.Path();
    ScriptedRun runs[] = {
        {"keys typed before ESC", {stream}, "~h ~x ~Esc", 105, {}},
        {"reached with Space, keys before ESC", {sample, stream, sample16}, "Space ~h ~Esc", 105, {}},
        {"reached with Space, ESC typed at the stream's wait", {sample, stream, sample16}, "Space h Esc", 105, {}},
        {"headless without a script", {stream}, nullptr, 105, {}},
        {"a script that waits, then ends", {sample, stream}, "Space wait:200", 105, {}},
        {"keys typed before ESC on a normal load", {sample}, "~h ~Esc", 105, {}},
    };
    for (const ScriptedRun& run : runs) ExpectRun(run);
}

// Each failure is said once a run: a damaged image shown again and again, and a folder
// without images beside another file that failed.
TEST(HostileRuns, EachFailureIsSaidOnce) {
    std::vector<uint8_t> bytes = ReadWholeFile(sample);
    bytes.resize(6000);
    std::string cut = WriteScratchFile("cut.gif", bytes);
    std::string empty = ScratchDir(), missing = ScratchDir() + "/missing.gif";
    ScriptedRun runs[] = {
        {"a damaged image revisited", {cut, sample}, "Space Backspace Space Backspace Esc", 1, {"cut.gif: GIF cut short"}},
        {"a folder without images, and a missing file",
         {empty, missing},
         "Esc",
         100,
         {"missing.gif: no such file", ": no GIF, BMP, PCX, PNG or JPEG image in this folder"}},
    };
    for (const ScriptedRun& run : runs) ExpectRun(run);
}

// Twenty streams and a file in one list: each stream is read, shown, and released when
// passed by (said once); none holds a slot that the file after them needs.
TEST(HostileRuns, AListHoldsAnyNumberOfStreams) {
    std::string shell = BinaryPath("viewer");
    for (int i = 0; i < 20; ++i) shell += i % 4 == 3 ? " <(true)" : " <(cat '" + sample + "')";
    shell += " '" + sample16 + "'";
    std::string keys;
    for (int i = 0; i < 15; ++i) keys += "Space ";   // the 15 streams that are images, then the file
    std::vector<std::string> env = {"DOSPC_KEYS=" + keys + "Esc", "TMPDIR=" + ScratchDir()};
    ProcessResult result = RunProgram("/bin/bash", {"-c", shell}, env, 30);
    EXPECT_EQ(result.status, 1) << result.err;
    auto count = [&](const std::string& text) {
        int n = 0;
        for (size_t at = result.err.find(text); at != std::string::npos; at = result.err.find(text, at + 1)) n++;
        return n;
    };
    EXPECT_EQ(count("a stream is read once: passed by, it is gone from the list"), 15) << result.err;
    EXPECT_EQ(count("gave no data (empty)"), 5) << result.err;
    EXPECT_EQ(Lines(result.err), 20) << result.err;
    EXPECT_EQ(result.err.find("too many"), std::string::npos) << result.err;
}

// shot: creates its file new and never goes through a link: a file or a link someone put
// at the name is left as it is, with a line, and the script goes on.
TEST(HostileRuns, ShotLeavesAFileOrLinkAtItsNameAlone) {
    std::string dir = ScratchDir();
    std::string secret = WriteScratchFile("secret", {'k', 'e', 'e', 'p'});
    chmod(secret.c_str(), 0600);
    std::string link = dir + "/link.png", taken = dir + "/taken.png", fresh = dir + "/fresh.png";
    fs::create_symlink(secret, link);
    WriteWholeFile(taken, {'m', 'i', 'n', 'e'});
    mode_t mask = umask(022);
    umask(mask);
    std::vector<std::string> env = {"DOSPC_KEYS=shot:" + link + " shot:" + taken + " shot:" + fresh + " Esc",
                                    "TMPDIR=" + ScratchDir()};
    ProcessResult result = RunProgram("viewer", {sample}, env);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(ReadWholeFile(secret), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadWholeFile(taken), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
    EXPECT_EQ(Lines(result.err), 2) << result.err;
    EXPECT_NE(result.err.find(link + " is not written: the name exists"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(taken + " is not written: the name exists"), std::string::npos) << result.err;
    EXPECT_GT(ReadPng(fresh).width, 0) << "the script went on";
    struct stat status;
    ASSERT_EQ(stat(fresh.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u & ~mask);
}

}  // namespace
