// Viewers running at once, on one image or on two, in one $TMPDIR or sharing one work
// directory, or browsing lists: each ends as it does alone and shows its own picture.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/image/colour_images.h"
#include "tests/support.h"

namespace {

struct Viewer {
    std::string image;
    std::string shot;
    std::string keysBefore;   // keys before the screenshot
    pid_t pid = -1;
    int status = -1;
};

// Starts every viewer before waiting for any; each takes a screenshot and quits.
void RunAtOnce(std::vector<Viewer>& viewers, const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::string program = BinaryPath("viewer");
    for (Viewer& viewer : viewers) {
        viewer.pid = fork();
        if (viewer.pid == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            setenv("DOSPC_DISPLAY", "headless", 1);
            setenv("DOSPC_KEYS", (viewer.keysBefore + "shot:" + viewer.shot + " Esc").c_str(), 1);
            for (const std::string& entry : env) putenv(strdup(entry.c_str()));
            std::vector<char*> argv = {program.data(), viewer.image.data()};
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    for (Viewer& viewer : viewers) {
        int status = 0;
        waitpid(viewer.pid, &status, 0);
        viewer.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }
}

// Two 640 x 480 bitmaps of 8 bits that differ in every row.
std::vector<std::string> TwoImages() {
    std::vector<PaletteEntry> colours(256);
    for (int i = 0; i < 256; ++i) colours[i] = PaletteEntry{uint8_t(i / 4), uint8_t(63 - i / 4), uint8_t(i % 64)};
    return {WriteScratchFile("a.bmp", colourtest::Bmp(8, 640, 480, colours, [](int x, int y) { return uint8_t(x + 3 * y); })),
            WriteScratchFile("b.bmp", colourtest::Bmp(8, 640, 480, colours, [](int x, int y) { return uint8_t(x * y); }))};
}

// What a viewer alone shows of the image, with the same settings.
Picture AloneShot(const std::string& image, const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<Viewer> one(1);
    one[0].image = image;
    one[0].shot = ScratchDir() + "/alone.png";
    RunAtOnce(one, args, env);
    EXPECT_EQ(one[0].status, 1);
    return ReadPng(one[0].shot);
}

void CheckAtOnce(int count, bool sharedWorkDir, const std::vector<std::string>& env) {
    std::vector<std::string> images = TwoImages();
    std::string tmp = ScratchDir();
    std::string workDir = ScratchDir();
    std::vector<std::string> args;
    if (sharedWorkDir) args.push_back(workDir);
    std::vector<std::string> environment = env;
    environment.push_back("TMPDIR=" + tmp);
    Picture alone[2] = {AloneShot(images[0], args, environment), AloneShot(images[1], args, environment)};
    ASSERT_NE(alone[0], alone[1]);

    std::vector<Viewer> viewers(static_cast<size_t>(count));
    for (size_t i = 0; i < viewers.size(); ++i) {
        viewers[i].image = images[i % 2];
        viewers[i].shot = ScratchDir() + "/shot.png";
    }
    RunAtOnce(viewers, args, environment);
    for (size_t i = 0; i < viewers.size(); ++i) {
        SCOPED_TRACE("viewer " + std::to_string(i));
        EXPECT_EQ(viewers[i].status, 1);
        EXPECT_TRUE(ReadPng(viewers[i].shot) == alone[i % 2]) << "its own picture";
    }
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "no work file left in $TMPDIR";
    EXPECT_TRUE(std::filesystem::is_empty(workDir)) << "no work file left in the work directory";
}

TEST(ViewersAtOnce, ThirtyTwoInOneTemporaryDirectory) {
    CheckAtOnce(32, false, {});
    CheckAtOnce(32, false, {"DOSPC_MEMORY_KB=256"});
}

// Viewers browsing lists at once: every step makes the run's one work file again.
void CheckListsAtOnce(int count, const std::vector<std::string>& env) {
    std::vector<std::string> images = TwoImages();
    std::string tmp = ScratchDir();
    std::vector<std::string> environment = env;
    environment.push_back("TMPDIR=" + tmp);
    Picture alone[2] = {AloneShot(images[0], {}, environment), AloneShot(images[1], {}, environment)};
    std::vector<Viewer> viewers(static_cast<size_t>(count));
    for (size_t i = 0; i < viewers.size(); ++i) {
        viewers[i].image = images[i % 2];
        viewers[i].shot = ScratchDir() + "/shot.png";
        // Each list is [its own image, a, b]; the steps end on a or on b.
        viewers[i].keysBefore = i % 2 ? "Space Space Backspace Space " : "Space Backspace Space Backspace Space ";
    }
    RunAtOnce(viewers, {images[0], images[1]}, environment);
    for (size_t i = 0; i < viewers.size(); ++i) {
        SCOPED_TRACE("viewer " + std::to_string(i));
        EXPECT_EQ(viewers[i].status, 1);
        EXPECT_TRUE(ReadPng(viewers[i].shot) == alone[i % 2]) << "the picture of its last step";
    }
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "no work file left in $TMPDIR";
}

TEST(ViewersAtOnce, SixteenBrowsingListsInOneTemporaryDirectory) {
    CheckListsAtOnce(16, {});
    CheckListsAtOnce(16, {"DOSPC_MEMORY_KB=256"});
}

TEST(ViewersAtOnce, EightSharingOneWorkDirectoryWithRowsInTheWorkFile) {
    CheckAtOnce(8, true, {"DOSPC_MEMORY_KB=256"});
    CheckAtOnce(8, true, {});
}

}  // namespace
