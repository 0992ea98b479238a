// The viewer as a careful user and an attacker try it: it touches no file it did not
// make, a stream can be stopped with ESC, and every ending says why on standard error in
// one line that no name in it can turn into terminal commands.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "tests/image/colour_images.h"
#include "tests/support.h"
#include "tools/gif_encoder.h"

namespace {

namespace fs = std::filesystem;

// Everything under a directory, links as their targets, never followed.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        std::string name = fs::relative(entry.path(), dir).string();
        if (entry.is_symlink()) entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory()) entries[name] = "directory";
        else {
            std::vector<uint8_t> bytes = ReadWholeFile(entry.path().string());
            entries[name] = std::string(bytes.begin(), bytes.end());
        }
    }
    return entries;
}

bool HasControlByte(const std::string& text) {
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
    return false;
}

std::vector<uint8_t> SampleGif() { return ReadWholeFile(std::string(SOURCE_DIR) + "/samples/sample.gif"); }

// A 640 x 480 bitmap of 8 bits: 300 KB of rows, more than 256 KB of DOS memory holds.
std::string LargeBitmap() {
    std::vector<PaletteEntry> colours(256);
    for (int i = 0; i < 256; ++i) colours[i] = PaletteEntry{uint8_t(i / 4), uint8_t(63 - i / 4), uint8_t(i % 64)};
    return WriteScratchFile("large.bmp", colourtest::Bmp(8, 640, 480, colours, [](int x, int y) { return uint8_t(x + 3 * y); }));
}

TEST(ViewerFiles, EveryCaseLeavesOtherFilesAsTheyWereAndSaysWhy) {
    const std::string viewer = BinaryPath("viewer");
    const std::string sample = WriteScratchFile("sample.gif", SampleGif());
    const std::string large = LargeBitmap();

    std::string named = ScratchDir();   // an image named like the work file
    fs::copy_file(sample, named + "/vwrtmp.$$$");
    std::string users = ScratchDir();   // someone else's file of that name
    { std::ofstream(users + "/vwrtmp.$$$") << "mine"; }
    std::string dangling = ScratchDir();
    ASSERT_EQ(symlink((dangling + "/nowhere").c_str(), (dangling + "/vwrtmp.$$$").c_str()), 0);
    std::string numbered = ScratchDir();   // $TMPDIR, where a file 2 appears during the run
    std::string reloaded = ScratchDir();   // the image goes away before F3
    fs::copy_file(sample, reloaded + "/x.gif");
    std::string evilParent = ScratchDir();
    // A WORKDIR that does not exist ends in "/", or it would be taken for a second image.
    std::string evilDir = evilParent + "/no\033]0;pwned\a/";
    std::string longDir = std::string(5000, 'd') + "/";
    std::string longName(5000, '\x01');
    std::vector<uint8_t> wide = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0,
                                 ',', 0, 0, 0, 0, 0x40, 0x9C, 1, 0, 0, 2, 2, 0x44, 0x01, 0, ';'};   // 40000 x 1
    std::string wideGif = WriteScratchFile("wide.gif", wide);

    struct Case {
        const char* name;
        std::vector<std::string> command;   // "VIEWER" is the viewer; others run as given
        std::vector<std::string> env;
        int status;
        std::string reason;                 // regular expression of the line; "" for none
        std::string watched;                // a directory that must stay as it was
    } cases[] = {
        {"the image has the work file's name, in WORKDIR",
         {"VIEWER", named + "/vwrtmp.$$$", named}, {}, 100, "viewer: .*/vwrtmp\\.\\$\\$\\$: the image has the work file's path.*", named},
        {"a user's vwrtmp.$$$ in WORKDIR, rows in the work file",
         {"VIEWER", large, users}, {"DOSPC_MEMORY_KB=256"}, 1, "", users},
        {"a dangling link named vwrtmp.$$$ in WORKDIR",
         {"VIEWER", large, dangling}, {"DOSPC_MEMORY_KB=256"}, 1, "", dangling},
        {"a numbered file appears in $TMPDIR, then F3 reloads",
         {"/bin/bash", "-c", "(sleep 0.2; printf other > " + numbered + "/2) & exec VIEWER " + sample},
         {"TMPDIR=" + numbered, "DOSPC_KEYS=wait:700 F3 Esc"}, 1, "", ""},
        {"the image is gone when F3 reloads",
         {"/bin/bash", "-c", "(sleep 0.2; rm " + reloaded + "/x.gif) & exec VIEWER " + reloaded + "/x.gif " + reloaded},
         {"DOSPC_KEYS=wait:700 F3"}, 1,
         "viewer: .*/x\\.gif: warning: the reload for video mode 17 ended with status 100: no such file", ""},
        {"a WORKDIR that holds an escape sequence and does not exist",
         {"VIEWER", sample, evilDir}, {}, 2,
         "viewer: .*: cannot create the work file \\$'.*/no\\\\033\\]0;pwned\\\\007/vwrtmp\\.\\$\\$\\$': No such file or directory",
         evilParent},
        {"a WORKDIR too long for a path",
         {"VIEWER", sample, longDir}, {}, 2, "viewer: .*: cannot create the work file: the directory d+\xE2\x80\xA6" "d+/ is too long for a path", ""},
        {"a directory on standard input",
         {"/bin/bash", "-c", "exec VIEWER - < " + named}, {}, 100, "viewer: standard input: a directory, not an image file", named},
        {"/dev/tty without a controlling terminal",
         {"/usr/bin/setsid", "-w", "VIEWER", "/dev/tty"}, {}, 100,
         "viewer: /dev/tty: not a regular file, and there is no controlling terminal", ""},
        {"a device error on a read",
         {"VIEWER", sample, users}, {"DOSPC_FAULT=read:2"}, 83,
         "viewer: .*/sample\\.gif: device error on read \\(Input/output error\\); the program was ended", users},
        {"a width of 40000",
         {"VIEWER", wideGif}, {}, 100, "viewer: .*: a GIF image of 40000 x 1 pixels .*", ""},
        {"a name of 5000 control bytes",
         {"VIEWER", longName}, {}, 100, "viewer: \\$'(\\\\001)+\xE2\x80\xA6(\\\\001)+': no such file \\(the name is too long\\)", ""},
        {"a name with a right-to-left override",
         {"VIEWER", "no-\xE2\x80\xAE" "fig.gif"}, {}, 100, "viewer: \\$'no-\\\\342\\\\200\\\\256fig\\.gif': no such file", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string tmp = ScratchDir();
        std::vector<std::string> command;
        for (std::string part : c.command) {
            for (size_t at; (at = part.find("VIEWER")) != std::string::npos;) part.replace(at, 6, viewer);
            command.push_back(part);
        }
        std::vector<std::string> env = {"TMPDIR=" + tmp, "DOSPC_KEYS=Esc"};
        env.insert(env.end(), c.env.begin(), c.env.end());
        std::map<std::string, std::string> before;
        if (!c.watched.empty()) before = Snapshot(c.watched);
        ProcessResult run = RunProgram(command[0], std::vector<std::string>(command.begin() + 1, command.end()), env);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.reason.empty()) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_THAT(run.err, testing::MatchesRegex(c.reason + "\n"));
        }
        EXPECT_FALSE(HasControlByte(run.err)) << run.err;
        if (!c.watched.empty()) {
            EXPECT_EQ(Snapshot(c.watched), before) << "files that are not the viewer's";
        }
        if (c.env.size() > 0 && c.env[0] == "TMPDIR=" + numbered) {
            EXPECT_EQ(Snapshot(numbered), (std::map<std::string, std::string>{{"2", "other"}}));
        } else {
            EXPECT_TRUE(fs::is_empty(tmp)) << "nothing left in $TMPDIR";
        }
    }
    EXPECT_FALSE(fs::exists(dangling + "/nowhere")) << "the link was not followed";
    EXPECT_EQ(Snapshot(reloaded), (std::map<std::string, std::string>{})) << "no work file left";
}

// The children of a process, from /proc.
std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::vector<pid_t> children;
    std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    for (pid_t child; list >> child;) children.push_back(child);
    return children;
}

// 1 when the process holds a regular file that has no name: its work file.
bool HoldsUnnamedFile(pid_t pid) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        struct stat status;
        if (stat(entry.path().c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 0) return true;
    }
    return false;
}

// A link in WORKDIR's path is turned, while the load writes its rows, to a directory that
// holds a planted vwrtmp.$$$ link to a victim. The first write (the signature) is slowed
// under strace until the link has been turned, so every row is written after it.
TEST(ViewerFiles, WorkDirectoryTurnedDuringTheLoadWritesNoOtherFile) {
    if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed; the turned WORKDIR is not tried";
    std::string image = LargeBitmap();
    std::string root = ScratchDir();
    std::string first = root + "/first", second = root + "/second", link = root + "/work";
    fs::create_directories(first);
    fs::create_directories(second);
    std::string victim = WriteScratchFile("victim", {'s', 'a', 'f', 'e'});
    ASSERT_EQ(symlink(victim.c_str(), (second + "/vwrtmp.$$$").c_str()), 0);
    ASSERT_EQ(symlink(first.c_str(), link.c_str()), 0);
    std::string want = ScratchDir() + "/want.png", shot = ScratchDir() + "/shot.png";
    ProcessResult alone = RunProgram("viewer", {image, first}, {"DOSPC_MEMORY_KB=256", "DOSPC_KEYS=shot:" + want});
    ASSERT_EQ(alone.status, 1);

    std::string viewer = BinaryPath("viewer");
    pid_t tracer = fork();
    if (tracer == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        setenv("DOSPC_DISPLAY", "headless", 1);
        setenv("DOSPC_MEMORY_KB", "256", 1);
        setenv("DOSPC_KEYS", ("shot:" + shot).c_str(), 1);
        execl("/usr/bin/strace", "strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=pwrite64", "-e",
              "inject=pwrite64:delay_enter=1000000:when=1", viewer.c_str(), image.c_str(), link.c_str(), nullptr);
        _exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool turned = false;
    while (!turned && std::chrono::steady_clock::now() < deadline) {
        for (pid_t child : ChildrenOf(tracer))
            if (HoldsUnnamedFile(child)) turned = true;
        if (!turned) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(turned) << "the viewer created its work file";
    ASSERT_EQ(unlink(link.c_str()), 0);
    ASSERT_EQ(symlink(second.c_str(), link.c_str()), 0);
    int status = 0;
    waitpid(tracer, &status, 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
    EXPECT_EQ(ReadWholeFile(victim), (std::vector<uint8_t>{'s', 'a', 'f', 'e'})) << "the victim is unchanged";
    ASSERT_TRUE(fs::is_symlink(second + "/vwrtmp.$$$")) << "the planted link is still there";
    EXPECT_EQ(fs::read_symlink(second + "/vwrtmp.$$$"), victim);
    EXPECT_TRUE(fs::is_empty(first));
    EXPECT_TRUE(ReadPng(shot) == ReadPng(want)) << "the rows came back from the viewer's own file";
}

struct StreamRun {
    int status = -1;
    double secondsAfterEsc = -1;   // from the press (or the start, for ESC typed ahead) to the end
    std::string err;
};

// The viewer reading standard input from a pipe that delivers the start of an image and
// then nothing more. ESC is typed ahead (headless), or pressed later in the terminal the
// viewer runs in (a pty).
StreamRun RunOnStalledStream(bool pressLater, const std::string& tmp) {
    std::vector<uint8_t> start = SampleGif();
    start.resize(3000);
    std::string viewer = BinaryPath("viewer");
    std::string errPath = ScratchDir() + "/stderr";
    int data[2];
    if (pipe(data) != 0) return {};
    int terminal = -1;
    struct winsize size = {25, 80, 0, 0};
    pid_t pid = pressLater ? forkpty(&terminal, nullptr, nullptr, &size) : fork();
    if (pid == 0) {
        dup2(data[0], 0);
        close(data[1]);
        if (!pressLater) dup2(open("/dev/null", O_WRONLY), 1);
        dup2(open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        setenv("TMPDIR", tmp.c_str(), 1);
        setenv("DOSPC_DISPLAY", pressLater ? "terminal" : "headless", 1);
        setenv("DOSPC_TERMINAL_GRAPHICS", "blocks", 1);
        if (pressLater) unsetenv("DOSPC_KEYS");
        else setenv("DOSPC_KEYS", "~Esc", 1);
        execl(viewer.c_str(), viewer.c_str(), "-", nullptr);
        _exit(127);
    }
    close(data[0]);
    if (write(data[1], start.data(), start.size()) != static_cast<ssize_t>(start.size())) return {};
    auto began = std::chrono::steady_clock::now();
    auto pressed = began;
    bool sent = !pressLater;
    StreamRun run;
    std::string shown;
    int status = 0;
    for (;;) {
        if (terminal >= 0) {   // what the viewer draws, read so that it never blocks
            struct pollfd output = {terminal, POLLIN, 0};
            char bytes[65536];
            ssize_t got;
            if (poll(&output, 1, 5) > 0 && (got = read(terminal, bytes, sizeof bytes)) > 0) shown.append(bytes, size_t(got));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        auto now = std::chrono::steady_clock::now();
        if (!sent && now - began > std::chrono::milliseconds(800)) {
            EXPECT_NE(shown.find("Reading standard input: 2 KB"), std::string::npos) << "the progress line is shown";
            if (write(terminal, "\x1b", 1) != 1) break;
            pressed = now;
            sent = true;
        }
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        if (now - began > std::chrono::seconds(10)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
    }
    EXPECT_TRUE(sent) << "the viewer was still reading when ESC was pressed";
    run.secondsAfterEsc = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    close(data[1]);
    if (terminal >= 0) close(terminal);
    std::vector<uint8_t> err = ReadWholeFile(errPath);
    run.err.assign(err.begin(), err.end());
    return run;
}

TEST(ViewerStreams, EscStopsAStalledStreamAtOnce) {
    for (bool later : {false, true}) {
        SCOPED_TRACE(later ? "ESC pressed in the terminal later" : "ESC typed ahead");
        std::string tmp = ScratchDir();
        StreamRun run = RunOnStalledStream(later, tmp);
        EXPECT_EQ(run.status, 105) << run.err;
        EXPECT_LT(run.secondsAfterEsc, 1.0);
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(fs::is_empty(tmp));
    }
}

// With standard error closed, the next file the viewer opens would become descriptor 2,
// and the line about the damaged image would be written over the work file's rows.
TEST(ViewerFiles, ClosedStandardErrorLeavesThePictureAlone) {
    std::vector<uint8_t> gif = gifenc::Encode(gifenc::PhotoLike(640, 480, 8));
    gif.resize(gif.size() * 3 / 4);   // cut short: shown, with a warning on standard error
    std::string image = WriteScratchFile("cut.gif", gif);
    std::string shown = ScratchDir() + "/open.png", closed = ScratchDir() + "/closed.png";
    std::string workDir = ScratchDir();
    ProcessResult run = RunProgram("viewer", {image, workDir}, {"DOSPC_MEMORY_KB=200", "DOSPC_KEYS=shot:" + shown});
    ASSERT_EQ(run.status, 1) << run.err;
    ASSERT_NE(run.err.find("cut short"), std::string::npos) << run.err;

    std::string viewer = BinaryPath("viewer");
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        close(null);
        close(2);
        setenv("DOSPC_DISPLAY", "headless", 1);
        setenv("DOSPC_MEMORY_KB", "200", 1);
        setenv("DOSPC_KEYS", ("shot:" + closed).c_str(), 1);
        execl(viewer.c_str(), viewer.c_str(), image.c_str(), workDir.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
    Picture want = ReadPng(shown);
    ASSERT_GT(want.width, 0);
    EXPECT_TRUE(ReadPng(closed) == want);
    EXPECT_TRUE(fs::is_empty(workDir));
}

}  // namespace
