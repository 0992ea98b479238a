// The launcher as a process: a copy of the built calclaunch in a scratch directory beside
// a "mervok.ovl" shell script that records how it was started.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support.h"

namespace fs = std::filesystem;

namespace {

const char tooOldMessage[] = "This program requires DOS 3.1 or later\r\n";

std::string ReadText(const std::string& path) {
    std::vector<uint8_t> bytes = ReadWholeFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// A sibling that writes its arguments (count first, one a line), its working directory
// and its environment into recordDir, then fails, which the launcher must not care about.
void WriteSibling(const std::string& path, const std::string& recordDir, bool executable = true) {
    std::ofstream script(path);
    script << "#!/bin/sh\n"
           << "printf '%s\\n' \"$#\" \"$@\" > '" << recordDir << "/args'\n"
           << "pwd -P > '" << recordDir << "/cwd'\n"
           << "env > '" << recordDir << "/env'\n"
           << "exit 7\n";
    script.close();
    chmod(path.c_str(), executable ? 0755 : 0644);
}

std::string CopyLauncher(const std::string& dir) {
    std::string path = dir + "/calclaunch";
    fs::copy_file(BinaryPath("calclaunch"), path, fs::copy_options::overwrite_existing);
    chmod(path.c_str(), 0755);
    return path;
}

// Runs a program with the test process standing in dir for the moment of the start.
ProcessResult RunFrom(const std::string& dir, const std::string& program,
                      const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    std::string previous = fs::current_path();
    fs::current_path(dir);
    ProcessResult result = RunProgram(program, args, env);
    fs::current_path(previous);
    return result;
}

struct Sibling {
    std::string args;   // "" when it never ran
    std::string cwd;
    std::string env;    // a newline in front, so that every entry reads "\nNAME=value\n"
};

Sibling ReadRecord(const std::string& recordDir) {
    return Sibling{ReadText(recordDir + "/args"), ReadText(recordDir + "/cwd"), "\n" + ReadText(recordDir + "/env")};
}

std::string Canonical(const std::string& dir) { return fs::canonical(dir).string() + "\n"; }

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = ScratchDir();
        launcher = CopyLauncher(dir);
        WriteSibling(dir + "/mervok.ovl", dir);
        elsewhere = ScratchDir();
    }
    std::string dir;        // the launcher and its sibling
    std::string launcher;
    std::string elsewhere;  // another directory to start from
};

// Wherever the caller stands, the sibling beside the launcher runs in the caller's
// directory with the single argument "/calc" and the launcher's environment.
TEST_F(LauncherTest, RunsSiblingWithCalcAndEnvironment) {
    struct Case {
        const char* name;
        std::string standIn;
        std::string program;
        std::vector<std::string> args;
    } cases[] = {
        {"from elsewhere, absolute path", elsewhere, launcher, {}},
        {"from elsewhere, with arguments", elsewhere, launcher, {"one", "/x y", "mervok.ovl", "/calc"}},
        {"from its own directory", dir, "./calclaunch", {"two"}},
        {"relative path from the parent", dir + "/..", fs::path(dir).filename().string() + "/calclaunch", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir + "/args");
        ProcessResult run = RunFrom(c.standIn, c.program, c.args, {"LAUNCH_MARK=green leaf"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "");
        Sibling sibling = ReadRecord(dir);
        EXPECT_EQ(sibling.args, "1\n/calc\n");
        EXPECT_EQ(sibling.cwd, Canonical(c.standIn));
        EXPECT_NE(sibling.env.find("\nLAUNCH_MARK=green leaf\n"), std::string::npos) << sibling.env;
        EXPECT_NE(sibling.env.find("\nDOSPC_DISPLAY=headless\n"), std::string::npos) << sibling.env;
    }
}

// The whole path is used: a launcher far deeper than 63 characters still finds its sibling.
TEST_F(LauncherTest, FindsSiblingFromDeepDirectory) {
    std::string deep = dir;
    for (int level = 0; level < 6; level++) deep += "/directory-name-of-some-length-" + std::to_string(level);
    fs::create_directories(deep);
    ASSERT_GT(deep.size(), 200u);
    std::string deepLauncher = CopyLauncher(deep);
    WriteSibling(deep + "/mervok.ovl", deep);
    ProcessResult run = RunFrom(elsewhere, deepLauncher, {});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadRecord(deep).args, "1\n/calc\n");
}

// A backslash separates like a slash: a launcher whose file name holds one takes the
// part before it as the directory part of the sibling's name.
TEST_F(LauncherTest, CutsAfterBackslashToo) {
    std::string oddLauncher = dir + "/odd\\calclaunch";
    fs::copy_file(launcher, oddLauncher);
    std::string record = ScratchDir();
    WriteSibling(dir + "/odd\\mervok.ovl", record);
    ProcessResult run = RunFrom(elsewhere, oddLauncher, {});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadRecord(record).args, "1\n/calc\n");
    EXPECT_EQ(ReadRecord(dir).args, "");
}

// The version check: DOS before 3.10 shows the message and starts nothing.
TEST_F(LauncherTest, ChecksDosVersion) {
    struct Case {
        const char* version;
        bool starts;
    } cases[] = {{"2.11", false}, {"3.0", false}, {"3.10", true}, {"3.30", true}, {"5.0", true}, {"6.22", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        fs::remove(dir + "/args");
        ProcessResult run = RunFrom(elsewhere, launcher, {}, {std::string("DOSPC_DOS_VERSION=") + c.version});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, c.starts ? "" : tooOldMessage);
        EXPECT_EQ(ReadRecord(dir).args, c.starts ? "1\n/calc\n" : "");
    }
}

// Less than 32 KB free: the sibling is not started and nothing is shown. The launcher
// keeps half a KB of the memory for itself.
TEST_F(LauncherTest, NeedsThirtyTwoKilobytesFree) {
    struct Case {
        const char* memoryKb;
        bool starts;
    } cases[] = {{"16", false}, {"31", false}, {"32", false}, {"34", true}, {"640", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.memoryKb);
        fs::remove(dir + "/args");
        ProcessResult run = RunFrom(elsewhere, launcher, {}, {std::string("DOSPC_MEMORY_KB=") + c.memoryKb});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ReadRecord(dir).args, c.starts ? "1\n/calc\n" : "");
    }
}

// A sibling that is missing or cannot be run: silence and exit code 0. The copy in the
// caller's directory is not a stand-in for the missing one.
TEST_F(LauncherTest, EndsQuietlyWithoutRunnableSibling) {
    WriteSibling(elsewhere + "/mervok.ovl", elsewhere);

    WriteSibling(dir + "/mervok.ovl", dir, false);
    ProcessResult run = RunFrom(elsewhere, launcher, {});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadRecord(dir).args, "");

    fs::remove(dir + "/mervok.ovl");
    run = RunFrom(elsewhere, launcher, {"/calc"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadRecord(dir).args, "");
    EXPECT_EQ(ReadRecord(elsewhere).args, "");
}

}  // namespace
