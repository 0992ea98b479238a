// DOS over the host: file handles and their errors, the work-file creation, temporary
// names, the memory arena, device errors and a full disk, version and EXEC.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "tests/support.h"

namespace {

using DosTest = MachineTest;

// Follows one file through create, write, seek, read and close, then checks that the closed handle
// is refused and that a second create empties the file.
TEST_F(DosTest, FilesWriteSeekAndReadBack) {
    std::string path = ScratchDir() + "/file";
    uint16_t handle = 0;
    ASSERT_EQ(DosCreateFile(path.c_str(), &handle), 0);
    // DOS keeps handles 0 to 4 for the standard devices, so files start at 5.
    EXPECT_GE(handle, 5);
    uint16_t done = 0;
    EXPECT_EQ(DosWriteFile(handle, "MSTSMabc", 8, &done), 0);
    EXPECT_EQ(done, 8);
    uint32_t position = 0;
    // Seeking to the end returns the position, which serves as the file's size.
    EXPECT_EQ(DosSeekFile(handle, 0, DosSeekEnd, &position), 0);
    EXPECT_EQ(position, 8u);
    EXPECT_EQ(DosSeekFile(handle, 5, DosSeekStart, &position), 0);
    char buffer[8] = {};
    // Position 5 is just past "MSTSM", so 3 of the 8 bytes asked for remain. A short read is no
    // error: the result is 0 and the count tells. The zeroed buffer ends the string for the
    // comparison below.
    EXPECT_EQ(DosReadFile(handle, buffer, sizeof buffer, &done), 0);
    EXPECT_EQ(done, 3);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(DosCloseFile(handle), 0);
    EXPECT_EQ(DosCloseFile(handle), 6) << "a closed handle is invalid";
    EXPECT_EQ(DosReadFile(0, buffer, 1, &done), 6);
    ASSERT_EQ(DosCreateFile(path.c_str(), &handle), 0);
    EXPECT_EQ(DosSeekFile(handle, 0, DosSeekEnd, &position), 0);
    EXPECT_EQ(position, 0u) << "create truncates";
    DosCloseFile(handle);
}

TEST_F(DosTest, ErrorsAreDosCodes) {
    std::string dir = ScratchDir();
    // Starts at a value that is not a result, so the check for 0 below proves that a failed open
    // clears the handle.
    uint16_t handle = 99;
    EXPECT_EQ(DosOpenFile((dir + "/missing").c_str(), DosAccessRead, &handle), 2);
    EXPECT_EQ(handle, 0);
    // A missing file in an existing directory is 2, while a missing directory on the way to it is
    // 3.
    EXPECT_EQ(DosOpenFile((dir + "/no/such/file").c_str(), DosAccessRead, &handle), 3);
    EXPECT_EQ(DosCreateFile((dir + "/no/file").c_str(), &handle), 3);
    EXPECT_EQ(DosOpenFile(dir.c_str(), DosAccessRead, &handle), 5) << "a directory is no file";
    EXPECT_EQ(DosDeleteFile((dir + "/missing").c_str()), 2);
    EXPECT_EQ(DosDeleteFile(dir.c_str()), 5);
}

// Creating a new file must fail with 80 on a name already in use, whether by a file or by a link,
// and must leave both as they were.
TEST_F(DosTest, CreateNewFileRefusesExistingNamesAndLinks) {
    std::string dir = ScratchDir();
    std::string existing = WriteScratchFile("existing", {1, 2, 3});
    std::string target = dir + "/target";
    std::string link = dir + "/link";
    // The target does not exist, so a create that followed the link would bring it into being.
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    uint16_t handle = 0;
    EXPECT_EQ(DosCreateNewFile(existing.c_str(), &handle), 80);
    EXPECT_EQ(ReadWholeFile(existing).size(), 3u) << "not truncated";
    EXPECT_EQ(DosCreateNewFile(link.c_str(), &handle), 80);
    EXPECT_NE(access(target.c_str(), F_OK), 0) << "the link was not followed";
    EXPECT_EQ(DosFileExists(link.c_str()), 1) << "a dangling link is a taken name";
}

// The mode of the host file behind the program's newest open handle.
mode_t NewestHandleMode() {
    // Walks the process's descriptors and picks regular files with a link count of 0, those open
    // without a name in a host directory. Of several matches the highest descriptor wins, and with
    // none the result is 0, which cannot pass for 0600.
    mode_t mode = 0;
    for (int fd = 3; fd < 1024; ++fd) {
        struct stat status;
        if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 0) mode = status.st_mode;
    }
    // Drops the file type and keeps the permission bits.
    return mode & 0777;
}

// A file the program creates is visible through the DOS calls but not in the host directory. The
// test checks this from both sides at each stage: after creation, beside a host file of the same
// name, on reopening and on deletion.
TEST_F(DosTest, NewFilesAreTheProgramsOwnAndHaveNoHostName) {
    std::string dir = ScratchDir();
    std::string fresh = dir + "/vwrtmp.$$$";
    uint16_t handle = 0;
    ASSERT_EQ(DosCreateNewFile(fresh.c_str(), &handle), 0);
    EXPECT_EQ(NewestHandleMode(), 0600u) << "readable and writable by its owner only";
    uint16_t done = 0;
    ASSERT_EQ(DosWriteFile(handle, "MSTSM", 5, &done), 0);
    DosCloseFile(handle);
    // std::filesystem looks at the host's directory, while DosFileExists on the next line gives
    // the program's view of the same path.
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << "nothing of it shows in the directory";
    EXPECT_EQ(DosFileExists(fresh.c_str()), 1);
    EXPECT_EQ(DosCreateNewFile(fresh.c_str(), &handle), 80) << "the name is taken for the program itself";
    EXPECT_EQ(DosCreateNewFile((dir + "/./vwrtmp.$$$").c_str(), &handle), 80) << "another spelling of the same path";

    // Another program makes, fills and deletes a file of the same name: ours stays as it was.
    std::ofstream(fresh) << "other!";
    // The host file now holds the six bytes "other!", so reading "MSTSM" shows that the program's
    // own file hides it.
    EXPECT_EQ(ReadDosFile(fresh), (std::vector<uint8_t>{'M', 'S', 'T', 'S', 'M'}));
    ASSERT_EQ(unlink(fresh.c_str()), 0);
    EXPECT_EQ(ReadDosFile(fresh), (std::vector<uint8_t>{'M', 'S', 'T', 'S', 'M'}));

    // Appends through a second handle reach the same file.
    ASSERT_EQ(DosOpenFile(fresh.c_str(), DosAccessWrite, &handle), 0);
    uint32_t position = 0;
    // Writing at the start would overwrite, so the append has to seek first. The 5 bytes there and
    // the 2 new ones make the 7 found below.
    ASSERT_EQ(DosSeekFile(handle, 0, DosSeekEnd, &position), 0);
    EXPECT_EQ(position, 5u);
    ASSERT_EQ(DosWriteFile(handle, "ab", 2, &done), 0);
    DosCloseFile(handle);
    EXPECT_EQ(ReadDosFile(fresh).size(), 7u);

    // A reader open at the delete keeps its bytes; after it the name is free again.
    uint16_t reader = 0;
    ASSERT_EQ(DosOpenFile(fresh.c_str(), DosAccessRead, &reader), 0);
    EXPECT_EQ(DosDeleteFile(fresh.c_str()), 0);
    EXPECT_EQ(DosFileExists(fresh.c_str()), 0);
    char bytes[8] = {};
    EXPECT_EQ(DosReadFile(reader, bytes, sizeof bytes, &done), 0);
    // Eight bytes were asked for and the file had 7, all still readable through the open handle
    // after its name was deleted.
    EXPECT_EQ(done, 7);
    DosCloseFile(reader);
    // The host file of this name was unlinked earlier, so with the program's own file deleted
    // nothing is left to open.
    EXPECT_EQ(DosOpenFile(fresh.c_str(), DosAccessRead, &reader), 2);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// The program's creates, writes and deletes reach only files it made: a host file of the
// same name, a link, a file opened for writing by name are all left as they were.
TEST_F(DosTest, HostFilesAreOnlyEverRead) {
    std::string dir = ScratchDir();
    std::string theirs = dir + "/vwrtmp.$$$";
    std::ofstream(theirs) << "theirs";
    uint16_t handle = 0;
    // A host file gives 5 for a delete and for both kinds of write access, but 80 for the creation
    // of a new file, since there the name is merely taken.
    EXPECT_EQ(DosDeleteFile(theirs.c_str()), 5) << "not the program's to delete";
    EXPECT_EQ(DosOpenFile(theirs.c_str(), DosAccessWrite, &handle), 5);
    EXPECT_EQ(DosOpenFile(theirs.c_str(), DosAccessReadWrite, &handle), 5);
    EXPECT_EQ(DosCreateNewFile(theirs.c_str(), &handle), 80);

    // Create or truncate makes a file of the program's own under the name; theirs stays.
    ASSERT_EQ(DosCreateFile(theirs.c_str(), &handle), 0);
    uint16_t done = 0;
    ASSERT_EQ(DosWriteFile(handle, "MSTSM", 5, &done), 0);
    DosCloseFile(handle);
    EXPECT_EQ(ReadDosFile(theirs), (std::vector<uint8_t>{'M', 'S', 'T', 'S', 'M'}));
    // The two deletes must come in this order: the first removes the program's file and uncovers
    // the host file, on which the second is refused.
    EXPECT_EQ(DosDeleteFile(theirs.c_str()), 0) << "ours is released";
    EXPECT_EQ(DosDeleteFile(theirs.c_str()), 5) << "theirs is not";
    // Read from the host and through DOS in turn. The two agree again once the program's file no
    // longer hides the name.
    std::vector<uint8_t> kept = ReadWholeFile(theirs);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "theirs");
    EXPECT_EQ(ReadDosFile(theirs), kept) << "after the delete the program reads the host file again";
}

// A link in the work directory's path that is turned to another directory after the
// creation changes nothing: the path still reaches the program's own file, and the
// planted link and its target there are never touched.
TEST_F(DosTest, RepointedDirectoryStillReachesTheProgramsOwnFile) {
    // The path runs through the link "work", which first points to "first" and later to "second".
    // In "second" the same file name is a link to the victim file.
    std::string root = ScratchDir();
    std::string first = root + "/first", second = root + "/second", link = root + "/work";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    std::string victim = WriteScratchFile("victim", {'s', 'a', 'f', 'e'});
    ASSERT_EQ(symlink(victim.c_str(), (second + "/vwrtmp.$$$").c_str()), 0);
    ASSERT_EQ(symlink(first.c_str(), link.c_str()), 0);
    std::string path = link + "/vwrtmp.$$$";
    uint16_t handle = 0;
    ASSERT_EQ(DosCreateFile(path.c_str(), &handle), 0);
    DosCloseFile(handle);

    // From here the unchanged path string leads the host to the planted link.
    ASSERT_EQ(unlink(link.c_str()), 0);
    ASSERT_EQ(symlink(second.c_str(), link.c_str()), 0);
    // Write access to a host file is refused with 5, so success here already means that the
    // program's own file was opened.
    ASSERT_EQ(DosOpenFile(path.c_str(), DosAccessWrite, &handle), 0);
    uint16_t done = 0;
    ASSERT_EQ(DosWriteFile(handle, "rows", 4, &done), 0);
    DosCloseFile(handle);
    ASSERT_EQ(DosCreateFile(path.c_str(), &handle), 0) << "truncates ours, not the link's target";
    ASSERT_EQ(DosWriteFile(handle, "MSTSM", 5, &done), 0);
    DosCloseFile(handle);
    // The second create dropped the 4 bytes of "rows", leaving just the 5 written after it.
    EXPECT_EQ(ReadDosFile(path).size(), 5u);
    EXPECT_EQ(DosDeleteFile(path.c_str()), 0);
    EXPECT_EQ(DosDeleteFile(path.c_str()), 5) << "the planted link is not the program's";

    // The host side at the end: the victim keeps its content, the planted link its target, and
    // "first" is empty because the program's file had no name there.
    EXPECT_EQ(ReadWholeFile(victim), (std::vector<uint8_t>{'s', 'a', 'f', 'e'}));
    EXPECT_EQ(std::filesystem::read_symlink(second + "/vwrtmp.$$$"), victim);
    EXPECT_TRUE(std::filesystem::is_empty(first));
}

// Names in diagnostics: printable ones as they are, others quoted with their control,
// stray and bidirectional-control bytes escaped; a name too long for the buffer keeps
// its ends, joined by an ellipsis, and its closing quote.
TEST_F(DosTest, QuotedNamesActOnNoTerminalAndSurviveAnyLength) {
    // A name and the exact text expected for it. Escapes are three octal digits per byte, so 0x1B
    // becomes \033, and U+202E, stored as E2 80 AE, becomes \342\200\256. An apostrophe alone does
    // not call for quotes, but within them it is escaped.
    struct Case {
        std::string name;
        std::string quoted;
    } cases[] = {
        {"plain/name.gif", "plain/name.gif"},
        {"caf\xC3\xA9 it's", "caf\xC3\xA9 it's"},
        {"evil\x1B]0;x\a", "$'evil\\033]0;x\\007'"},
        {"it's\x1B", "$'it\\'s\\033'"},
        {"rtl\xE2\x80\xAE" "fig.gif", "$'rtl\\342\\200\\256fig.gif'"},      // U+202E
        {"a\xE2\x80\xAA" "b", "$'a\\342\\200\\252b'"},                      // U+202A
        {"a\xE2\x81\xA6" "b\xE2\x81\xA9", "$'a\\342\\201\\246b\\342\\201\\251'"},   // U+2066, U+2069
        {"line\xE2\x80\xA8para\xE2\x80\xA9", "$'line\\342\\200\\250para\\342\\200\\251'"},
        {"csi\xC2\x9B", "$'csi\\302\\233'"},
        {"dash\xE2\x80\x94ok", "dash\xE2\x80\x94ok"},                     // U+2014 is printable
    };
    for (const Case& c : cases) {
        char out[256];
        DosQuoteName(c.name.c_str(), out, sizeof out);
        EXPECT_EQ(std::string(out), c.quoted);
    }
    const std::string ellipsis = "\xE2\x80\xA6";
    // At four characters per escape, 5000 control bytes would need 20000 characters, far more than
    // the buffer of 1000.
    std::string controls(5000, '\x01');
    controls = "head" + controls + "tail";
    char out[1000];
    DosQuoteName(controls.c_str(), out, sizeof out);
    std::string quoted = out;
    EXPECT_LT(quoted.size(), sizeof out);
    EXPECT_EQ(quoted.rfind("$'head\\001", 0), 0u) << quoted.substr(0, 20);
    // Nine characters: a whole escape of four, "tail", and the closing quote.
    EXPECT_EQ(quoted.substr(quoted.size() - 9), "\\001tail'");
    EXPECT_NE(quoted.find("\\001" + ellipsis + "\\001"), std::string::npos) << "cut between escapes";
    std::string letters(3000, 'x');
    DosQuoteName(letters.c_str(), out, 64);
    // A 64-byte buffer holds 63 bytes and the terminator: 30 letters, 3 bytes of ellipsis and 30
    // letters. Such a name needs no quotes, though it is shortened.
    EXPECT_EQ(std::string(out), std::string(30, 'x') + ellipsis + std::string(30, 'x'));
}

// Names are numbers in the directory that TMPDIR gives, and both files and directories count as
// taken.
TEST_F(DosTest, TempNamesCountFromTwoAndPassOverTakenNames) {
    std::string dir = ScratchDir();
    const char* saved = getenv("TMPDIR");
    // Copied because setenv may invalidate the pointer that getenv returned.
    std::string savedValue = saved ? saved : "";
    // The trailing slash must not be doubled in the result, which is compared with dir + "/2".
    setenv("TMPDIR", (dir + "/").c_str(), 1);
    WriteScratchFile("unused", {});
    std::ofstream(dir + "/3") << "taken";
    mkdir((dir + "/4").c_str(), 0700);
    char name[DosPathMax];
    ASSERT_NE(DosTempName(name, sizeof name), 0);
    EXPECT_EQ(std::string(name), dir + "/2");
    ASSERT_NE(DosTempName(name, sizeof name), 0);
    // The count goes on from the previous call instead of starting again at 2.
    EXPECT_EQ(std::string(name), dir + "/5") << "3 and 4 are taken";
    char tiny[4];
    // Four bytes cannot hold the path, and the answer is 0 rather than a name cut short.
    EXPECT_EQ(DosTempName(tiny, sizeof tiny), 0);
    // The environment is shared by the whole process. A variable that was unset before is removed
    // again, not left empty.
    if (saved) setenv("TMPDIR", savedValue.c_str(), 1);
    else unsetenv("TMPDIR");
}

// DOS blocks and the far heap draw on one allowance. Blocks are counted in paragraphs of 16 bytes,
// so 64 KB are 4096 of them, while FarMalloc counts bytes.
TEST_F(DosTest, MemorySettingLimitsBlocksAndHeapTogether) {
    PlatformConfigureForTest("MEMORY_KB", "64");
    EXPECT_EQ(DosLargestFreeBlock(), 4096u);
    uint8_t* block = DosAllocateMemory(2048);   // 32 KB
    ASSERT_NE(block, nullptr);
    // Touches the last byte of the block: 2048 paragraphs are 32768 bytes.
    block[32767] = 1;
    EXPECT_EQ(DosLargestFreeBlock(), 2048u);
    // One byte more than the 32 KB that are left.
    EXPECT_EQ(FarMalloc(32 * 1024 + 1), nullptr);
    void* heap = FarMalloc(20000);
    ASSERT_NE(heap, nullptr);
    // The heap took 20000 of the remaining 32768 bytes, so another 32 KB block no longer fits.
    EXPECT_EQ(DosAllocateMemory(2048), nullptr);
    EXPECT_EQ(DosResizeMemory(block, 1024), 0);
    EXPECT_NE(DosResizeMemory(block, 4096), 0) << "grows only within its first size";
    // Going back to the first size is allowed, and 32768 plus 20000 bytes still fit in 65536.
    EXPECT_EQ(DosResizeMemory(block, 2048), 0);
    FarFree(heap);
    DosFreeMemory(block);
    EXPECT_EQ(DosLargestFreeBlock(), 4096u);
    // Freeing null must be accepted by both calls.
    DosFreeMemory(nullptr);
    FarFree(nullptr);
}

// A large block given back is kept by the host for the next request of a like size: the
// account and the growth limit are the new request's, whatever the kept memory holds.
TEST_F(DosTest, GivenBackBlockServesTheNextLikeRequestWithItsOwnAccount) {
    // 4096 KB are 0x40000 paragraphs, the figure that the sums below start from.
    PlatformConfigureForTest("MEMORY_KB", "4096");
    uint8_t* first = DosAllocateMemory(0x20000);   // 2 MB
    ASSERT_NE(first, nullptr);
    first[0x1FFFFF] = 7;
    DosFreeMemory(first);
    EXPECT_EQ(DosLargestFreeBlock(), 0x40000u);

    uint8_t* second = DosAllocateMemory(0x18000);   // 1.5 MB: the kept block
    EXPECT_EQ(second, first);
    EXPECT_EQ(DosLargestFreeBlock(), 0x40000u - 0x18000u);
    // The memory behind this block was first handed out as 2 MB, but the limit is the 1.5 MB of
    // the present request.
    EXPECT_NE(DosResizeMemory(second, 0x20000), 0) << "grows only within its own first size";
    EXPECT_EQ(DosResizeMemory(second, 0x10000), 0);
    EXPECT_EQ(DosLargestFreeBlock(), 0x40000u - 0x10000u);
    DosFreeMemory(second);

    uint8_t* small = DosAllocateMemory(0x1000);   // 64 KB: too small to take 1.5 MB
    ASSERT_NE(small, nullptr);
    EXPECT_NE(small, first);
    uint8_t* large = DosAllocateMemory(0x30000);   // 3 MB: more than the kept block holds
    ASSERT_NE(large, nullptr);
    large[0x2FFFFF] = 1;
    // Both blocks are charged at the size asked for: 0x30000 and 0x1000 paragraphs.
    EXPECT_EQ(DosLargestFreeBlock(), 0x40000u - 0x31000u);
    DosFreeMemory(large);
    DosFreeMemory(small);
    EXPECT_EQ(DosLargestFreeBlock(), 0x40000u);
}

TEST_F(DosTest, DefaultMemoryIsAmple) {
    // That many paragraphs come to 4 GB less 1 MB.
    EXPECT_GE(DosLargestFreeBlock(), 0x0FFF0000u);
    uint8_t* block = DosAllocateMemory(0x10000);   // 1 MB
    ASSERT_NE(block, nullptr);
    DosFreeMemory(block);
}

// A full disk is not reported as an error: the call returns 0 and the count falls short, so a
// caller must compare the count with what it asked for.
TEST_F(DosTest, FullDiskStoresFewerBytes) {
    std::string path = ScratchDir() + "/full";
    uint16_t handle;
    ASSERT_EQ(DosCreateFile(path.c_str(), &handle), 0);
    // Of these ten bytes the first write takes 8, the second gets 2 of its 8, and the third gets
    // none.
    SetDiskSpace(10);
    uint16_t done = 0;
    EXPECT_EQ(DosWriteFile(handle, "12345678", 8, &done), 0);
    EXPECT_EQ(done, 8);
    EXPECT_EQ(DosWriteFile(handle, "12345678", 8, &done), 0);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(DosWriteFile(handle, "1", 1, &done), 0);
    EXPECT_EQ(done, 0);
    DosCloseFile(handle);
    EXPECT_EQ(ReadDosFile(path).size(), 10u) << "the file is the program's own, with no host name";
}

uint8_t Ignore() { return 0; }
uint8_t Fail() { return 3; }
// Counts the calls of Retry, so the test can tell one retry from a loop of them.
int calls = 0;
uint8_t Retry() { return ++calls, 1; }

TEST_F(DosTest, DeviceErrorsEnterTheCriticalErrorRoutine) {
    std::string path = WriteScratchFile("data", {1, 2, 3, 4});
    uint16_t handle;
    ASSERT_EQ(DosOpenFile(path.c_str(), DosAccessRead, &handle), 0);
    uint8_t buffer[4];
    uint16_t done = 9;
    DosSetCriticalErrorVector(Fail);
    // The number says which call is hit: 2 lets the first read pass and fails the second.
    InjectDeviceError("read", 2);
    EXPECT_EQ(DosReadFile(handle, buffer, 1, &done), 0) << "the first read is fine";
    EXPECT_EQ(DosReadFile(handle, buffer, 1, &done), 30) << "read fault";
    DosSetCriticalErrorVector(Retry);
    InjectDeviceError("read", 1);
    // The injected error strikes once. Retry sends the call round again, the second attempt
    // succeeds, and the caller sees no error at all.
    EXPECT_EQ(DosReadFile(handle, buffer, 1, &done), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(done, 1);
    DosSetCriticalErrorVector(Ignore);
    InjectDeviceError("open", 1);
    uint16_t other;
    // Ignoring an error cannot produce a file, so the open still has to report a failure.
    EXPECT_NE(DosOpenFile(path.c_str(), DosAccessRead, &other), 0);
    DosCloseFile(handle);
}

// Writes to stderr because that is the stream a death test matches, and leaves out the string's
// terminating zero.
uint8_t Terminate() {
    static const char text[] = "handler ran";
    fwrite(text, 1, sizeof text - 1, stderr);
    return 2;
}

TEST_F(DosTest, TerminateAnswerEndsTheProgramWithStatus83) {
    std::string path = WriteScratchFile("data", {1, 2});
    // The block runs in a child process, so the handler and the injected error set there do not
    // reach the tests that follow. If the read came back, the block would run to its end and the
    // death test would fail.
    EXPECT_EXIT(
        {
            uint16_t handle;
            DosOpenFile(path.c_str(), DosAccessRead, &handle);
            DosSetCriticalErrorVector(Terminate);
            InjectDeviceError("read", 1);
            uint8_t byte;
            uint16_t done;
            DosReadFile(handle, &byte, 1, &done);
            fprintf(stderr, "returned");
        },
        ::testing::ExitedWithCode(83), "handler ran");
    // No handler is installed here. The routine in place from the start prints its message and
    // ends with the same status 83.
    EXPECT_EXIT(
        {
            InjectDeviceError("write", 1);
            uint16_t handle;
            DosCreateFile((ScratchDir() + "/w").c_str(), &handle);
            uint16_t done;
            DosWriteFile(handle, "x", 1, &done);
        },
        ::testing::ExitedWithCode(83), "Device error") << "the routine in force at start";
}

// The major version is in the low byte and the minor in the high one: 0x1606 is 6.22, as 0x16 is
// 22. A single minor digit counts as tenths, so "3.1" and "3.10" both give 0x0A03. The true
// version is 0 for the 3.x settings and equals the version from 5.0 on.
TEST_F(DosTest, VersionFromTheSetting) {
    EXPECT_EQ(DosVersion(), 0x1606);
    EXPECT_EQ(DosTrueVersion(), 0x1606);
    struct Case { const char* setting; uint16_t version, trueVersion; };
    for (Case c : {Case{"3.0", 0x0003, 0}, Case{"3.10", 0x0A03, 0}, Case{"3.1", 0x0A03, 0},
                   Case{"5.0", 0x0005, 0x0005}, Case{"7.10", 0x0A07, 0x0A07}}) {
        PlatformConfigureForTest("DOS_VERSION", c.setting);
        EXPECT_EQ(DosVersion(), c.version) << c.setting;
        EXPECT_EQ(DosTrueVersion(), c.trueVersion) << c.setting;
    }
}

TEST_F(DosTest, ExecRunsTheProgramWithTheTailAsItsArgument) {
    std::string dir = ScratchDir();
    std::string script = dir + "/child.sh";
    std::string out = dir + "/out";
    // The temporary stream closes the script at the end of the statement. This has to happen
    // before it is run, as a host may refuse to execute a file that is open for writing.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > " << out << "\n";
    chmod(script.c_str(), 0700);
    // A DOS command tail: a length byte, the text and a carriage return that the length does not
    // count.
    const uint8_t tail[] = {5, '/', 'c', 'a', 'l', 'c', '\r'};
    EXPECT_EQ(DosExec(script.c_str(), tail), 0);
    std::vector<uint8_t> bytes = ReadWholeFile(out);
    // The script prints its argument count and first argument, so this shows one argument without
    // the length byte or the carriage return.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "1|/calc");
    EXPECT_EQ(DosExec((dir + "/missing").c_str(), tail), 2);
    std::string plain = WriteScratchFile("plain", {'x'});
    // The file exists but has no execute permission, which is 5 and not the 2 of a missing file.
    EXPECT_EQ(DosExec(plain.c_str(), tail), 5);
    char path[DosPathMax];
    EXPECT_GT(DosProgramPath(path, sizeof path), 0);
    EXPECT_NE(std::string(path).find("platform_tests"), std::string::npos) << path;
}

TEST_F(DosTest, ConsoleBytesGoOutUnchangedAndOntoTheScreen) {
    ::testing::internal::CaptureStdout();
    DosPrintf("\r\nError %d!!", 7);
    // The line feed must not gain a second carriage return, nor the existing one be dropped.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\r\nError 7!!");
    EXPECT_EQ(ConsoleOutput(), "\r\nError 7!!");
    const TextCell* cells = TextScreen();
    EXPECT_EQ(cells[80].character, 'E') << "CR and LF moved the cursor to row 1";
    // "Error 7!!" has nine characters, so column 8 of row 1 holds the last one.
    EXPECT_EQ(cells[80 + 8].character, '!');
    EXPECT_EQ(cells[0].character, ' ');
}

}  // namespace

namespace {

void CleanupRoutine() { fputs("cleanup ran", stderr); }

// PlatformStart gets an argument list shaped like that of main: writable strings and a null
// pointer at the end.
void StartPlatform() {
    char name[] = "platform_tests";
    char* argv[] = {name, nullptr};
    PlatformStart(1, argv);
}

// Each signal is raised in a child of its own, after the platform has started and the cleanup is
// registered. SIGINT is 2, so its status is 130, and SIGTERM, 15, gives 143.
TEST_F(DosTest, HostSignalsRunTheCleanupAndEndWith128PlusTheSignal) {
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        EXPECT_EXIT(
            {
                StartPlatform();
                DosSetTerminateCleanup(CleanupRoutine);
                raise(number);
            },
            ::testing::ExitedWithCode(128 + number), "cleanup ran")
            << number;
    }
}

// The process must die from the signal itself. An ordinary exit with 128 plus the signal's number,
// as in the test above, would not satisfy KilledBySignal.
TEST_F(DosTest, CrashSignalsEndWithTheSignalItself) {
    EXPECT_EXIT(
        {
            StartPlatform();
            raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
}

}  // namespace
