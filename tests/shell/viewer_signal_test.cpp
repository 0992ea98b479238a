// However the viewer ends, no work file stays behind: a quit, a signal it catches, a crash
// signal, SIGKILL, the critical-error screen's terminate; while viewing and while loading;
// with the rows in memory and in the work file; in a work directory and in $TMPDIR.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/image/colour_images.h"
#include "tests/support.h"

namespace {

// Files the process holds open that have no name on disk: its work file.
int UnnamedFilesHeld(pid_t pid) {
    std::set<std::pair<dev_t, ino_t>> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        struct stat status;
        if (stat(entry.path().c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 0)
            files.insert({status.st_dev, status.st_ino});
    }
    return static_cast<int>(files.size());
}

struct Holding {
    pid_t pid = -1;
    std::string workDir;   // the second argument, or $TMPDIR with one argument
};

// Starts the viewer on an image with the given environment and waits until the script's
// screenshot shows it is holding: the picture on screen, or the critical-error screen in
// the middle of the load.
Holding StartAndHold(const std::string& image, bool withWorkDir, const std::vector<std::string>& env,
                     const std::string& keysBefore = "", const std::string& second = "") {
    Holding run;
    run.workDir = ScratchDir();
    std::string ready = ScratchDir() + "/ready.png";
    std::string viewer = BinaryPath("viewer");
    run.pid = fork();
    if (run.pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        setenv("DOSPC_DISPLAY", "headless", 1);
        setenv("DOSPC_KEYS", (keysBefore + "shot:" + ready + " wait:20000").c_str(), 1);
        setenv("TMPDIR", run.workDir.c_str(), 1);
        for (const std::string& entry : env) putenv(strdup(entry.c_str()));
        if (withWorkDir) execl(viewer.c_str(), viewer.c_str(), image.c_str(), run.workDir.c_str(), nullptr);
        else if (!second.empty()) execl(viewer.c_str(), viewer.c_str(), image.c_str(), second.c_str(), nullptr);
        else execl(viewer.c_str(), viewer.c_str(), image.c_str(), nullptr);
        _exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(ready) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(std::filesystem::exists(ready)) << "the viewer got to its holding point";
    return run;
}

int StopWith(const Holding& run, int signalNumber) {
    kill(run.pid, signalNumber);
    int status = 0;
    waitpid(run.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// A 400 x 300 bitmap of 8 bits: 120 KB of rows, read in windows of 20 KB.
std::string Bitmap() {
    std::vector<PaletteEntry> colours(256, PaletteEntry{20, 30, 40});
    return WriteScratchFile("image.bmp", colourtest::Bmp(8, 400, 300, colours,
                                                         [](int x, int y) { return uint8_t(x ^ y); }));
}

TEST(ViewerEndings, NoSignalLeavesAWorkFileWhileViewingOrLoading) {
    std::string image = Bitmap();
    struct Phase {
        const char* name;
        const char* fault;   // a device error in the middle of the rows holds the load there
    } phases[] = {{"viewing", nullptr}, {"loading", "DOSPC_FAULT=read:6"}};
    struct Store {
        const char* name;
        const char* memory;
    } stores[] = {{"memory block", nullptr}, {"work file", "DOSPC_MEMORY_KB=100"}};
    struct Ending {
        int signal;
        int status;   // exit status, or 1000 + the signal that ended it
    } endings[] = {{SIGINT, 128 + SIGINT}, {SIGTERM, 128 + SIGTERM}, {SIGHUP, 128 + SIGHUP},
                   {SIGSEGV, 1000 + SIGSEGV}, {SIGABRT, 1000 + SIGABRT}, {SIGKILL, 1000 + SIGKILL}};
    for (const Phase& phase : phases)
        for (const Store& store : stores)
            for (bool withWorkDir : {true, false})
                for (const Ending& ending : endings) {
                    SCOPED_TRACE(std::string(phase.name) + ", " + store.name + (withWorkDir ? ", WORKDIR, " : ", TMPDIR, ") +
                                 strsignal(ending.signal));
                    std::vector<std::string> env;
                    if (phase.fault) env.push_back(phase.fault);
                    if (store.memory) env.push_back(store.memory);
                    Holding run = StartAndHold(image, withWorkDir, env);
                    EXPECT_EQ(UnnamedFilesHeld(run.pid), 1) << "the work file is open, and has no name";
                    EXPECT_EQ(StopWith(run, ending.signal), ending.status);
                    EXPECT_TRUE(std::filesystem::is_empty(run.workDir));
                }
}

// A list of images: after steps back and forth the run still holds one work file, and
// leaves none however it ends, also in the middle of a step's load.
TEST(ViewerEndings, NoSignalLeavesAWorkFileWhileBrowsingAList) {
    std::string image = Bitmap();
    std::string other = WriteScratchFile("other.bmp", ReadWholeFile(image));
    struct Phase {
        const char* name;
        const char* keys;
        const char* memory;
        const char* fault;   // a device error in the rows of the second image holds its load there
    } phases[] = {{"viewing after steps", "Space Backspace Space ", "DOSPC_MEMORY_KB=", nullptr},
                  {"viewing after steps", "Space Backspace Space ", "DOSPC_MEMORY_KB=100", nullptr},
                  // the first image takes some 10 reads in memory, 16 through the work file
                  {"loading a step", "Space ", "DOSPC_MEMORY_KB=", "DOSPC_FAULT=read:20"},
                  {"loading a step", "Space ", "DOSPC_MEMORY_KB=100", "DOSPC_FAULT=read:24"}};
    for (const Phase& phase : phases)
        for (int signalNumber : {SIGTERM, SIGKILL}) {
            SCOPED_TRACE(std::string(phase.name) + ", " + phase.memory + ", " + strsignal(signalNumber));
            std::vector<std::string> env = {phase.memory};
            if (phase.fault) env.push_back(phase.fault);
            Holding run = StartAndHold(image, false, env, phase.keys, other);
            EXPECT_EQ(UnnamedFilesHeld(run.pid), 1) << "one work file, without a name";
            StopWith(run, signalNumber);
            EXPECT_TRUE(std::filesystem::is_empty(run.workDir));
        }
}

// The critical-error screen's terminate ends the program inside the failing call; on DOS
// it left the work file behind, here there is none to leave.
TEST(ViewerEndings, CriticalErrorTerminateLeavesNoWorkFile) {
    std::string image = Bitmap();
    for (const char* memory : {"DOSPC_MEMORY_KB=100", "DOSPC_MEMORY_KB=4000"}) {
        SCOPED_TRACE(memory);
        std::string workDir = ScratchDir();
        ProcessResult run = RunProgram("viewer", {image, workDir}, {"DOSPC_FAULT=read:6", memory});
        EXPECT_EQ(run.status, 83);
        EXPECT_TRUE(std::filesystem::is_empty(workDir));
    }
}

}  // namespace
