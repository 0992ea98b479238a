// The viewer as a whole program: arguments, messages, exit status, the work file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "frontends/testing.h"
#include "load/load.h"
#include "platform/testing.h"
#include "shell/viewer.h"
#include "tests/image/colour_images.h"
#include "tests/support.h"

namespace {

// The message begins with CR LF and has no line end after it, so it can follow an earlier message
// directly, as in the test of the uncreatable work file. The tests compare standard output with it
// byte for byte.
const std::string loadError = "\r\nError loading image!!";

// A GIF that is recognised and then refused by its decoder (an image 0 pixels wide).
std::vector<uint8_t> RefusedGif() {
    // 23 bytes: the signature, a 1 x 1 screen with no colour table, then an image descriptor with
    // width 0 and height 1. The signature gets it past the format probe, so a test reaches the
    // work file and the decoder without needing any pixel data.
    return {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ',', 0, 0, 0, 0, 0, 0, 1, 0, 0};
}

// This overload throws when the directory does not exist, so a wrong path fails the test instead
// of counting as empty.
bool DirectoryIsEmpty(const std::string& dir) {
    return std::filesystem::is_empty(std::filesystem::path(dir));
}

TEST(Viewer, NoArgumentPrintsNothingAndEndsWithOne) {
    ProcessResult run = RunProgram("viewer", {});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
}

// Each reason is matched together with the path and the final line end, so standard error must
// hold exactly one line. Standard output keeps the same general message for all five cases.
TEST(Viewer, FilesThatAreNoImageGiveTheLoadErrorAndStatus100) {
    std::string dir = ScratchDir();
    std::string text = WriteScratchFile("notes.txt", {'h', 'e', 'l', 'l', 'o', '\n'});
    std::string empty = WriteScratchFile("empty.gif", {});
    std::string shortGif = WriteScratchFile("short.gif", {'G', 'I', 'F', '8', '9', 'a'});
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {text, "not a GIF, BMP, PCX, PNG or JPEG image"},
        {empty, "an empty file (0 bytes)"},
        {shortGif, "too short for a GIF (6 bytes)"},
        {dir + "/missing.gif", "no such file"},
        {std::string(5000, 'x'), "no such file (the name is too long)"},
    };
    for (const Case& c : cases) {
        // The last case is a name of 5000 characters; the trace needs just enough of it to tell
        // the cases apart.
        SCOPED_TRACE(c.path.substr(0, 60));
        ProcessResult run = RunProgram("viewer", {c.path}, {"TMPDIR=" + dir});
        EXPECT_EQ(run.status, 100);
        EXPECT_EQ(run.out, loadError);
        // The path is expected in full, so the name of 5000 characters must reach standard error
        // uncut.
        EXPECT_EQ(run.err, "viewer: " + c.path + ": " + c.reason + "\n");
    }
}

// What a decoder refuses is said in its own words on standard error; the status stays.
TEST(Viewer, DecodersNameWhatTheyRefuse) {
    std::vector<PaletteEntry> colours(256, PaletteEntry{1, 2, 3});
    std::vector<uint8_t> bmp = colourtest::Bmp(8, 8, 8, colours, [](int x, int) { return uint8_t(x); });
    std::vector<uint8_t> deep = bmp, packed = bmp, odd = bmp;
    // Offset 28 is the 14 bytes of the file header plus 14 into the info header, the low byte of
    // the bit count. The other patches work the same way: 14 + 16 = 30 is the compression field,
    // and 14 is the low byte of the header's own size. The values 64, 4 and 200 each fit in one
    // byte, so the higher bytes can stay as they are.
    deep[28] = 64;                 // bits per pixel
    packed[30] = 4;                // compression: an embedded JPEG image
    odd[14] = 200;                 // a header size neither Windows nor OS/2 uses
    std::vector<uint8_t> pcx = colourtest::Pcx16(8, 8, colours, [](int, int) { return uint8_t(0); });
    pcx[3] = 4;                    // 4 planes of 4 bits
    // The width is stored low byte first: 0x40, 0x9C is 0x9C40, or 40000. The screen size before
    // it stays 1 x 1, so the number in the message has to come from the image descriptor.
    std::vector<uint8_t> wide = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0,
                                 ',', 0, 0, 0, 0, 0x40, 0x9C, 1, 0, 0, 2, 2, 0x44, 0x01, 0, ';'};   // 40000 wide
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"deep.bmp", deep, "a BMP of 64 bits per pixel, which this viewer does not show"},
        {"packed.bmp", packed, "a BMP holding a JPEG image, which this viewer does not show"},
        {"odd.bmp", odd, "a BMP with a header of 200 bytes"},
        {"planes.pcx", pcx, "a PCX of 4 planes of 4 bits per pixel, which this viewer cannot show"},
        {"empty.gif", RefusedGif(), "a GIF image of 0 x 1 pixels"},
        {"wide.gif", wide, "a GIF image of 40000 x 1 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = WriteScratchFile(c.name, c.bytes);
        ProcessResult run = RunProgram("viewer", {path}, {"TMPDIR=" + ScratchDir()});
        EXPECT_EQ(run.status, 100);
        EXPECT_EQ(run.out, loadError);
        // A position of 0 from rfind means the text starts with the expected words; a decoder may
        // add more after them.
        EXPECT_EQ(run.err.rfind("viewer: " + path + ": " + c.reason, 0), 0u) << run.err;
    }
}

// A GIF whose data ends early, or at a damaged code, is shown as far as it came, and
// standard error says where it ended.
TEST(Viewer, DamagedGifIsShownAndSaysWhereItEnded) {
    std::vector<uint8_t> sample = ReadWholeFile(std::string(SOURCE_DIR) + "/samples/sample.gif");
    // Half of a tiny or missing sample might end inside the header and be refused, which is
    // another case than a picture cut short in its rows.
    ASSERT_GT(sample.size(), 2000u);
    std::vector<uint8_t> cut(sample.begin(), sample.begin() + static_cast<long>(sample.size() / 2));
    // A minimum code size of 2 makes the first codes 3 bits wide, with clear = 4, end = 5 and 6
    // the first free one. Read from the low bits, 0x3C (00111100) gives 100 = 4, the clear, and
    // then 111 = 7, which has no meaning yet. Not one pixel is decoded, hence "after row 0 of 2".
    std::vector<uint8_t> damaged = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0,
                                    0, 0, 0, 63, 63, 63,                 // two colours
                                    ',', 0, 0, 0, 0, 2, 0, 2, 0, 0,      // descriptor
                                    2, 1, 0x3C, 0, ';'};                 // clear, then code 7: none is free yet
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* pattern;
    } cases[] = {
        {"cut.gif", cut, "GIF cut short after row [0-9]+ of 200; the rest shows as colour 0"},
        {"damaged.gif", damaged, "GIF data damaged after row 0 of 2; the rest shows as colour 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = WriteScratchFile(c.name, c.bytes);
        // The picture does come up here, so the run needs a key to leave it. Esc at the picture
        // gives status 1, while the typed-ahead "~Esc" of a later test stops the load with 105.
        ProcessResult run = RunProgram("viewer", {path}, {"TMPDIR=" + ScratchDir(), "DOSPC_KEYS=Esc"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        // MatchesRegex has to match the whole text, so a second line of output would fail. The cut
        // file's row number is left open because it depends on how the sample compresses.
        EXPECT_THAT(run.err, testing::MatchesRegex("viewer: .*" + std::string(c.pattern) + "\n"));
    }
}

// The same image gives 100 when its work directory is usable. Status 2 therefore shows that the
// work file is tried before the decoder refuses the picture, and the order of the two messages on
// standard output is part of the check.
TEST(Viewer, UncreatableWorkFileIsReportedBeforeTheLoadError) {
    std::string image = WriteScratchFile("image.gif", RefusedGif());
    ProcessResult run = RunProgram("viewer", {image, ScratchDir() + "/no/such/dir/"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "\r\nError creating work file!!" + loadError);
}

// A work directory too long for the work-file name leaves no path behind: the
// buffer must not end up holding the directory and its separator without a NUL. The
// load cannot create the work file, and says so.
TEST(Viewer, WorkDirectoryTooLongForTheNameLeavesNoWorkFilePath) {
    // RunViewer is called in this process, not in a child, because the test has to look at
    // workFilePath and loadReason afterwards. That also means the state must be reset before and
    // after, or other tests would inherit it.
    ResetMachine();
    std::string image = WriteScratchFile("image.gif", RefusedGif());
    // Both directories are shorter than DosPathMax by themselves. With DosPathMax - 6 characters
    // there is still a little room, but the ten characters of vwrtmp.$$$ no longer fit; with
    // DosPathMax - 1 there is room for hardly anything.
    for (size_t length : {size_t{DosPathMax - 1}, size_t{DosPathMax - 6}}) {
        SCOPED_TRACE(length);
        // With every byte set and no NUL anywhere, the later check for an empty path can pass only
        // if the run itself wrote the terminator.
        memset(workFilePath, 'w', sizeof workFilePath);   // what an earlier path left
        std::string workDir = std::string(length - 1, 'd') + "/";   // a work directory by its "/"
        char program[] = "viewer";
        std::vector<char*> argv = {program, image.data(), workDir.data()};
        ASSERT_EQ(QueueKeyScript("Esc"), 1);
        EXPECT_EQ(RunViewer(3, argv.data()), 2);
        EXPECT_EQ(workFilePath[0], 0);
        EXPECT_EQ(std::string(loadReason).rfind("cannot create the work file: the directory ", 0), 0u) << loadReason;
    }
    ResetMachine();
}

// Covers the directory given with and without its final "/", and then $TMPDIR when there is no
// second argument. The image is refused each time, so this is the clean-up after a failed load.
TEST(Viewer, WorkFileIsGoneAfterTheRun) {
    std::string image = WriteScratchFile("image.gif", RefusedGif());
    for (std::string suffix : {"", "/"}) {
        std::string workDir = ScratchDir();
        RunProgram("viewer", {image, workDir + suffix});
        EXPECT_TRUE(DirectoryIsEmpty(workDir)) << suffix;
    }
    std::string tmp = ScratchDir();
    RunProgram("viewer", {image}, {"TMPDIR=" + tmp});
    EXPECT_TRUE(DirectoryIsEmpty(tmp));
}

// The name "2" is already in use in $TMPDIR. The run must still get as far as the decoder's
// refusal (100, not 2), leave the contents of that file as they were, and leave no "3" behind.
TEST(Viewer, NumberedWorkFilePassesOverTakenNamesAndLeavesThemAlone) {
    std::string image = WriteScratchFile("image.gif", RefusedGif());
    std::string tmp = ScratchDir();
    std::string taken = tmp + "/2";
    { FILE* f = fopen(taken.c_str(), "w"); fputs("keep me", f); fclose(f); }
    ProcessResult run = RunProgram("viewer", {image}, {"TMPDIR=" + tmp});
    EXPECT_EQ(run.status, 100);
    std::vector<uint8_t> kept = ReadWholeFile(taken);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep me");
    EXPECT_FALSE(std::filesystem::exists(tmp + "/3"));
}

// The link is planted under the name the work file takes in a given work directory. If the viewer
// opened it for writing and followed it, the four bytes of the target would be truncated or
// overwritten.
TEST(Viewer, WorkFileNameThatIsALinkIsNeverFollowed) {
    std::string image = WriteScratchFile("image.gif", RefusedGif());
    std::string workDir = ScratchDir();
    std::string victim = WriteScratchFile("victim", {'s', 'a', 'f', 'e'});
    ASSERT_EQ(symlink(victim.c_str(), (workDir + "/vwrtmp.$$$").c_str()), 0);
    RunProgram("viewer", {image, workDir});
    EXPECT_EQ(ReadWholeFile(victim), (std::vector<uint8_t>{'s', 'a', 'f', 'e'}));
}

TEST(Viewer, AdapterWithoutGraphicsModesGives104ForEveryFormat) {
    std::vector<PaletteEntry> colours(16, PaletteEntry{10, 20, 30});
    // The mask keeps each index within the 16 colours of the palette, whatever the position.
    auto pixel = [](int x, int y) { return uint8_t((x + y) & 15); };
    const std::string images[] = {
        WriteScratchFile("image.bmp", colourtest::Bmp(4, 40, 30, colours, pixel)),
        WriteScratchFile("image.pcx", colourtest::Pcx16(40, 30, colours, pixel)),
        CorpusPath("gif/giflib_welcome2.gif"),
    };
    for (const std::string& image : images) {
        // CorpusPath gives an empty string when the corpus is absent; the GIF case is then left
        // out and the two generated images are still checked.
        if (image.empty()) continue;
        SCOPED_TRACE(image);
        ProcessResult run = RunProgram("viewer", {image, ScratchDir()}, {"DOSPC_ADAPTER=mda"});
        EXPECT_EQ(run.status, 104);
        EXPECT_EQ(run.out, loadError);
        EXPECT_NE(run.err.find("no video mode"), std::string::npos) << run.err;
    }
}

TEST(Viewer, HelpAndVersionAloneAnswerOnStandardOutput) {
    ProcessResult help = RunProgram("viewer", {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: viewer [OPTION]... IMAGE [WORKDIR]", 0), 0u) << help.out;
    ProcessResult version = RunProgram("viewer", {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("viewer ", 0), 0u);
    // The leading "./" makes this an image path and not an option. No such file is expected in the
    // current directory, so the run ends with the load error's 100 instead of printing the help.
    ProcessResult file = RunProgram("viewer", {"./--help"}, {"TMPDIR=" + ScratchDir()});
    EXPECT_EQ(file.status, 100) << "a path is a path";
    ProcessResult before = RunProgram("viewer", {"-f", "--help", ScratchDir()});
    EXPECT_EQ(before.status, 0) << "an option among the options";
    EXPECT_EQ(before.out, help.out);
    ProcessResult after = RunProgram("viewer", {"--", "--help"}, {"TMPDIR=" + ScratchDir()});
    EXPECT_EQ(after.status, 100) << "after --, an image";
}

// The image would be refused with 100 and a message if its decoder got to it. Getting 105 and
// empty output shows that the waiting key is noticed first and that a cancelled load is not
// reported as an error.
TEST(Viewer, EscTypedAheadCancelsTheLoadQuietly) {
    std::string image = WriteScratchFile("image.gif", RefusedGif());
    ProcessResult run = RunProgram("viewer", {image}, {"TMPDIR=" + ScratchDir(), "DOSPC_KEYS=~Esc"});
    EXPECT_EQ(run.status, 105);
    EXPECT_EQ(run.out, "");
}

// Counts lit pixels in text cells (8 x cellHeight) of a screenshot.
int LitInCells(const Picture& picture, int cellHeight, int row, int firstColumn, int columns) {
    int lit = 0;
    // For row 2 and 29 columns in cells 16 high, this covers y 32 to 47 and x 0 to 231. At() does
    // not check its range, so callers must have confirmed the picture's size first.
    for (int y = row * cellHeight; y < (row + 1) * cellHeight; ++y)
        for (int x = firstColumn * 8; x < (firstColumn + columns) * 8; ++x) lit += picture.At(x, y) != 0;
    return lit;
}

TEST(Viewer, DeviceErrorShowsTheCriticalErrorScreenAndEndsTheProgram) {
    std::vector<PaletteEntry> colours(256, PaletteEntry{20, 30, 40});
    // Every pixel of the bitmap has index 0, and that entry is cleared, so picture rows already on
    // screen add no lit pixels to the cells counted below.
    colours[0] = PaletteEntry{};
    std::string bitmap = WriteScratchFile("image.bmp", colourtest::Bmp(8, 400, 300, colours,
                                                                       [](int, int) { return uint8_t(0); }));
    struct Case {
        const char* name;
        std::string image;
        const char* fault;
        int width, height, cellHeight;
    } cases[] = {
        // The format probe's read, still in the text mode of the start.
        {"text mode", WriteScratchFile("image.gif", RefusedGif()), "read:1", 640, 400, 16},
        // Probes, header, colour table, then the first rows: mode 18 is set by then.
        {"graphics mode", bitmap, "read:5", 640, 480, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string workDir = ScratchDir();
        std::string shot = ScratchDir() + "/critical.png";
        ProcessResult run = RunProgram("viewer", {c.image, workDir},
                                       {std::string("DOSPC_FAULT=") + c.fault, "DOSPC_KEYS=shot:" + shot});
        EXPECT_EQ(run.status, 83);
        EXPECT_EQ(run.out, "") << "the handler writes through the video BIOS only";
        Picture picture = ReadPng(shot);
        // ReadPng returns width 0 for a shot that is missing or unreadable, so the test stops
        // here. Going on would index an empty pixel vector.
        ASSERT_EQ(picture.width, c.width);
        ASSERT_EQ(picture.height, c.height);
        // Each message is 29 characters long, so the checks expect light in columns 0 to 28 of
        // rows 0 and 2, and none in row 1 or in the remaining 51 of the 80 columns.
        EXPECT_GT(LitInCells(picture, c.cellHeight, 0, 0, 29), 100) << "**** Error Loading Image ****";
        EXPECT_EQ(LitInCells(picture, c.cellHeight, 1, 0, 80), 0);
        EXPECT_GT(LitInCells(picture, c.cellHeight, 2, 0, 29), 100) << "**** Press a key to exit ****";
        EXPECT_EQ(LitInCells(picture, c.cellHeight, 0, 29, 51), 0);
        for (int y = 0; y < c.cellHeight; ++y)
            for (int x = 0; x < 29 * 8; ++x)
                if (picture.At(x, y) != 0) {
                    ASSERT_EQ(picture.At(x, y), 0xFFFFFFu) << "colour 1 is full white";
                }
        // DOS ends the program inside the failing call and none of the shell's clean-up
        // runs, yet the work file has no name to leave behind.
        EXPECT_TRUE(DirectoryIsEmpty(workDir));
    }
}

}  // namespace
