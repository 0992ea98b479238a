// The DOSPC_* settings as the programs meet them at start: a value a setting does not
// take, or a DOSPC_ name that is no setting, ends the run with status 1 and one line
// before any display opens; the values it takes run as they always did.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support.h"

namespace {

std::string Sample() { return std::string(SOURCE_DIR) + "/samples/sample.gif"; }

struct Refused {
    const char* setting;   // NAME=VALUE
    const char* line;      // after "viewer: "
};

const Refused refusedCases[] = {
    {"DOSPC_DISPLAY=window", "DOSPC_DISPLAY=window: the display is sdl, terminal, headless or web"},
    {"DOSPC_TERMINAL_GRAPHICS=sixels",
     "DOSPC_TERMINAL_GRAPHICS=sixels: the terminal graphics mode is auto, sixel, kitty or blocks"},
    {"DOSPC_ADAPTER=bogus",
     "DOSPC_ADAPTER=bogus: the video adapter is vga, ega, ega-mono, mcga, cga, hercules, mda or svga"},
    {"DOSPC_ADAPTER=VGA", "DOSPC_ADAPTER=VGA: the video adapter is vga, ega, ega-mono, mcga, cga, hercules, mda or svga"},
    {"DOSPC_VIDEO_KB=100", "DOSPC_VIDEO_KB=100: the video memory in KB is 4, 16, 64, 128, 256, 512, 1024, 2048 or 4096"},
    {"DOSPC_VIDEO_KB=256k", "DOSPC_VIDEO_KB=256k: the video memory in KB is 4, 16, 64, 128, 256, 512, 1024, 2048 or 4096"},
    {"DOSPC_MEMORY_KB=abc", "DOSPC_MEMORY_KB=abc: the DOS memory in KB is a whole number from 0 to 4194240"},
    {"DOSPC_MEMORY_KB=4194241", "DOSPC_MEMORY_KB=4194241: the DOS memory in KB is a whole number from 0 to 4194240"},
    {"DOSPC_MEMORY_KB=-5", "DOSPC_MEMORY_KB=-5: the DOS memory in KB is a whole number from 0 to 4194240"},
    {"DOSPC_MEMORY_KB=99999999999999999999",
     "DOSPC_MEMORY_KB=99999999999999999999: the DOS memory in KB is a whole number from 0 to 4194240"},
    {"DOSPC_MOUSE=no", "DOSPC_MOUSE=no: the mouse driver is 0 or 1"},
    {"DOSPC_DOS_VERSION=six",
     "DOSPC_DOS_VERSION=six: the DOS version is MAJOR.MINOR from 1.0 to 9.99, such as 6.22 or 3.1"},
    {"DOSPC_DOS_VERSION=6.222",
     "DOSPC_DOS_VERSION=6.222: the DOS version is MAJOR.MINOR from 1.0 to 9.99, such as 6.22 or 3.1"},
    {"DOSPC_DOS_VERSION=10.0",
     "DOSPC_DOS_VERSION=10.0: the DOS version is MAJOR.MINOR from 1.0 to 9.99, such as 6.22 or 3.1"},
    {"DOSPC_KEYS=Right Spcae Esc",
     "DOSPC_KEYS=Right Spcae Esc: the key script is keys (Esc, Ctrl+Left, h), ~keys, LeftClick, RightClick, "
     "shot:FILE.png and wait:MS, separated by spaces; Spcae is none"},
    {"DOSPC_FAULT=read:x",
     "DOSPC_FAULT=read:x: the device faults are read:N, write:N or open:N (N from 1 to 2147483647), comma-separated"},
    {"DOSPC_FAULT=read:3,",
     "DOSPC_FAULT=read:3,: the device faults are read:N, write:N or open:N (N from 1 to 2147483647), comma-separated"},
    {"DOSPC_FAULT=seek:1",
     "DOSPC_FAULT=seek:1: the device faults are read:N, write:N or open:N (N from 1 to 2147483647), comma-separated"},
    {"DOSPC_DISK_BYTES=1e6",
     "DOSPC_DISK_BYTES=1e6: the disk space in bytes is a whole number from 0 to 9223372036854775807"},
    {"DOSPC_ADAPTOR=ega",
     "DOSPC_ADAPTOR=ega: no such setting; the settings are DOSPC_DISPLAY, DOSPC_TERMINAL_GRAPHICS, DOSPC_ADAPTER, "
     "DOSPC_VIDEO_KB, DOSPC_MEMORY_KB, DOSPC_MOUSE, DOSPC_DOS_VERSION, DOSPC_KEYS, DOSPC_FAULT or DOSPC_DISK_BYTES"},
    {"DOSPC_=", "DOSPC_=: no such setting; the settings are DOSPC_DISPLAY, DOSPC_TERMINAL_GRAPHICS, DOSPC_ADAPTER, "
                "DOSPC_VIDEO_KB, DOSPC_MEMORY_KB, DOSPC_MOUSE, DOSPC_DOS_VERSION, DOSPC_KEYS, DOSPC_FAULT or "
                "DOSPC_DISK_BYTES"},
    // The value as given, quoted as names are, so that no byte of it acts on the terminal.
    {"DOSPC_ADAPTER=e\x1b]0;x\aga",
     "DOSPC_ADAPTER=$'e\\033]0;x\\007ga': the video adapter is vga, ega, ega-mono, mcga, cga, hercules, mda or svga"},
};

// The viewer run in a pseudo terminal with the terminal display chosen: everything it
// writes there, standard error included, and its status.
ProcessResult RunInTerminal(const std::vector<std::string>& env) {
    ProcessResult result;
    std::string viewer = BinaryPath("viewer");
    std::string image = Sample();
    int terminal = -1;
    struct winsize size = {25, 80, 0, 0};
    pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
    if (pid < 0) return result;
    if (pid == 0) {
        setenv("DOSPC_DISPLAY", "terminal", 1);
        setenv("DOSPC_TERMINAL_GRAPHICS", "blocks", 1);
        unsetenv("DOSPC_KEYS");
        for (const std::string& entry : env) {
            size_t eq = entry.find('=');
            setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
        }
        execl(viewer.c_str(), viewer.c_str(), image.c_str(), nullptr);
        _exit(127);
    }
    auto began = std::chrono::steady_clock::now();
    int status = 0;
    for (;;) {
        struct pollfd output = {terminal, POLLIN, 0};
        char bytes[4096];
        ssize_t got = 0;
        if (poll(&output, 1, 5) > 0 && (got = read(terminal, bytes, sizeof bytes)) > 0) result.out.append(bytes, size_t(got));
        if (got <= 0 && waitpid(pid, &status, WNOHANG) == pid) {
            // What it wrote just before it ended may still wait in the terminal.
            while (poll(&output, 1, 50) > 0 && (got = read(terminal, bytes, sizeof bytes)) > 0)
                result.out.append(bytes, size_t(got));
            break;
        }
        if (std::chrono::steady_clock::now() - began > std::chrono::seconds(5)) {   // a display that opened waits for keys
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
    }
    close(terminal);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

TEST(Settings, AValueNotTakenEndsTheRunWithOneLineBeforeAnythingIsShown) {
    std::string dir = ScratchDir();
    for (const Refused& c : refusedCases) {
        std::string setting = c.setting;
        // Headless, with a screenshot asked for: no picture is ever made.
        std::string shot = dir + "/shot.png";
        std::vector<std::string> env = {setting, "TMPDIR=" + dir};
        if (setting.rfind("DOSPC_KEYS=", 0) != 0) env.push_back("DOSPC_KEYS=shot:" + shot);
        if (setting.rfind("DOSPC_DISPLAY=", 0) != 0) env.push_back("DOSPC_DISPLAY=headless");
        ProcessResult run = RunProgram("viewer", {Sample()}, env);
        EXPECT_EQ(run.status, 1) << setting;
        EXPECT_EQ(run.err, std::string("viewer: ") + c.line + "\n") << setting;
        EXPECT_EQ(run.out, "") << setting;
        EXPECT_NE(access(shot.c_str(), F_OK), 0) << setting << ": the screen was shown";

        // In a terminal: the line alone reaches it, and the terminal is never taken over.
        if (setting.rfind("DOSPC_DISPLAY=", 0) == 0 || setting.rfind("DOSPC_TERMINAL_GRAPHICS=", 0) == 0) continue;
        ProcessResult shown = RunInTerminal({setting});
        EXPECT_EQ(shown.status, 1) << setting;
        EXPECT_EQ(shown.out, std::string("viewer: ") + c.line + "\r\n") << setting;
    }
}

TEST(Settings, TheLauncherRefusesAsTheViewerDoes) {
    ProcessResult run = RunProgram("calclaunch", {}, {"DOSPC_DOS_VERSION=3,1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "calclaunch: DOSPC_DOS_VERSION=3,1: the DOS version is MAJOR.MINOR from 1.0 to 9.99, such as 6.22 or 3.1\n");
    EXPECT_EQ(run.out, "");
}

TEST(Settings, ValuesTakenRunAsBefore) {
    std::string dir = ScratchDir();
    // Each good value, and an empty one, which leaves the setting at its default.
    const char* taken[] = {
        "DOSPC_ADAPTER=ega",          "DOSPC_ADAPTER=svga",        "DOSPC_ADAPTER=",
        "DOSPC_VIDEO_KB=64",          "DOSPC_MEMORY_KB=4096",      "DOSPC_MEMORY_KB=",
        "DOSPC_MOUSE=0",              "DOSPC_MOUSE=1",             "DOSPC_DOS_VERSION=3.1",
        "DOSPC_DOS_VERSION=7",        "DOSPC_FAULT=read:100000,open:100000", "DOSPC_DISK_BYTES=100000000",
        "DOSPC_TERMINAL_GRAPHICS=blocks", "DOSPC_DISPLAY=headless", "DOSPC_KEYS=wait:10 Esc",
    };
    int number = 0;
    for (const char* setting : taken) {
        std::string shot = dir + "/shot" + std::to_string(number++) + ".png";
        std::vector<std::string> env = {"TMPDIR=" + dir, "DOSPC_KEYS=shot:" + shot, setting};
        ProcessResult run = RunProgram("viewer", {Sample()}, env);
        EXPECT_EQ(run.status, 1) << setting;
        EXPECT_EQ(run.err, "") << setting;
        if (std::string(setting).rfind("DOSPC_KEYS=", 0) != 0) {
            EXPECT_GT(ReadPng(shot).width, 0) << setting;
        }
    }
    // The adapter still acts: on the monochrome display adapter no image can be shown.
    ProcessResult mda = RunProgram("viewer", {Sample()}, {"TMPDIR=" + dir, "DOSPC_ADAPTER=mda"});
    EXPECT_EQ(mda.status, 104);
}

}  // namespace
