// Signals from the host end the viewer with 128 + n after deleting its work file.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support.h"

namespace {

// The viewer holds its picture (the work file open for reading) while the script
// waits; the signal comes then.
int RunUntilSignalled(int signalNumber, const std::string& workDir) {
    std::string image = WriteScratchFile("image.gif", {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0,
                                                       0, 0, 0, 63, 63, 63,                  // two colours
                                                       ',', 0, 0, 0, 0, 2, 0, 2, 0, 0,       // descriptor
                                                       2, 2, 0x44, 0x01, 0, ';'});           // 4 pixels of 0
    std::string viewer = BinaryPath("viewer");
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        setenv("DOSPC_DISPLAY", "headless", 1);
        setenv("DOSPC_KEYS", "wait:20000", 1);
        execl(viewer.c_str(), viewer.c_str(), image.c_str(), workDir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string work = workDir + "/vwrtmp.$$$";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(work) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(std::filesystem::exists(work)) << "the viewer shows its picture";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(pid, signalNumber);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

TEST(ViewerSignals, EndWithTheConventionalStatusAndLeaveNoWorkFile) {
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(number));
        std::string workDir = ScratchDir();
        EXPECT_EQ(RunUntilSignalled(number, workDir), 128 + number);
        EXPECT_TRUE(std::filesystem::is_empty(workDir));
    }
}

}  // namespace
