// The options that say which images a run has and in what order (-b, --start-at, -i, -0,
// --sort, --reverse, --random, -t), each run against the same run with its list typed by
// hand; the desktop entry's command; marks and -o; q; R on a file that changed; the wheel
// zooming about the pointer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/bios.h"
#include "platform/frontend.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "frontends/testing.h"
#include "shell/browse.h"
#include "shell/commands.h"
#include "shell/image_list.h"
#include "shell/viewer.h"
#include "tests/image/colour_images.h"
#include "tests/support.h"
#include "tests/view/stored_image.h"
#include "view/view_state.h"

namespace {

using namespace colourtest;

// A 16-colour picture of its own pattern and width (so of its own file size).
std::vector<uint8_t> Pattern(int width, int n) {
    // Red rises from 0 to 60 and green falls from 63 to 3, while blue depends on n, wrapped to
    // stay within 0 to 63. A 4-bit BMP pads its rows to four bytes, so widths that differ by 8
    // pixels give files of different sizes.
    std::vector<PaletteEntry> colours(16);
    for (int i = 0; i < 16; ++i) colours[i] = PaletteEntry{uint8_t(i * 4), uint8_t(63 - i * 4), uint8_t((i * 23 + n * 5) % 64)};
    return Bmp(4, width, 30, colours, [n](int x, int y) { return uint8_t((x / 4 + y / 4 + n) % 16); });
}

// The binary flag and the explicit length write the bytes as they are, zero bytes included.
void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Sets access and modification time alike. It must run after the file is written, since writing
// moves the modification time to now. A failed assertion here returns from this helper, not from
// its caller.
void SetTime(const std::string& path, time_t seconds) {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A folder whose natural order, times and sizes all order its files differently, with a
// hidden file that a folder listing leaves out.
struct Folder {
    std::string dir;
    std::string Path(const std::string& name) const { return dir + "/" + name; }
};
// Builds the folder on the first call and hands the same one to later calls in this process, so
// the tests that share it must leave its files alone.
const Folder& Pictures() {
    static Folder folder;
    // A non-empty dir is the mark that the files are already there.
    if (!folder.dir.empty()) return folder;
    folder.dir = ScratchDir() + "/pictures";
    std::filesystem::create_directory(folder.dir);
    // Natural order is apple, pic2, pic10, zebra. Newest first is pic2, zebra, pic10, apple.
    // Largest first, by width, is pic10, zebra, apple, pic2. A new file should keep these three
    // orders different, or a sort that does nothing could pass.
    const struct {
        const char* name;
        int width;
        time_t time;
    } files[] = {{"apple.bmp", 48, 1000000000}, {"pic2.bmp", 40, 1300000000}, {"pic10.bmp", 64, 1100000000},
                 {"zebra.bmp", 56, 1200000000}, {".hidden.bmp", 72, 1400000000}};
    int n = 0;
    for (const auto& file : files) {
        // n also picks the pattern, so two files differ in their pixels and not just in width.
        Write(folder.Path(file.name), Pattern(file.width, n++));
        SetTime(folder.Path(file.name), file.time);
    }
    return folder;
}

// The folder's files as `ls` orders them with the flags (LC_ALL=C), as paths.
std::vector<std::string> Listed(const std::string& flags) {
    std::vector<std::string> paths;
    std::string command = "cd '" + Pictures().dir + "' && LC_ALL=C ls " + flags;
    FILE* ls = popen(command.c_str(), "r");
    char line[512];
    // When popen fails the loop is skipped and the list stays empty, which the callers'
    // comparisons then show as a mismatch.
    while (ls != nullptr && fgets(line, sizeof line, ls) != nullptr) {
        std::string name = line;
        // fgets keeps the line feed, which is not part of the name.
        if (!name.empty() && name.back() == '\n') name.pop_back();
        paths.push_back(Pictures().Path(name));
    }
    if (ls != nullptr) pclose(ls);
    return paths;
}

struct ListRun {
    ProcessResult result;
    std::vector<Picture> shots;   // width 0 for one never taken
};

// Runs the viewer in a process of its own. KeysWithShots turns each "shot" of the script into a
// screenshot and fills paths in script order, so shots[i] belongs to the i-th "shot" even when the
// viewer ended before taking it. env is a copy, so the entries added here don't reach the caller.
ListRun RunWithKeys(const std::vector<std::string>& args, const std::string& script, std::vector<std::string> env = {}) {
    std::string dir = ScratchDir();
    std::vector<std::string> paths;
    env.push_back("DOSPC_KEYS=" + KeysWithShots(script, dir, &paths));
    env.push_back("TMPDIR=" + dir);
    ListRun run;
    run.result = RunProgram("viewer", args, env);
    for (const std::string& path : paths) run.shots.push_back(ReadPng(path));
    return run;
}

// Every image of a list of four, with the status line (name and place) on each.
const std::string walk = "S shot Space shot Space shot Space shot";

// Compares exit status, error output and screenshots, but not standard output. Tests that use -o
// compare that themselves.
void ExpectSameRun(const ListRun& run, const ListRun& hand, const std::string& what) {
    EXPECT_EQ(run.result.status, hand.result.status) << what << "\n" << run.result.err;
    EXPECT_EQ(run.result.err, hand.result.err) << what;
    // The loop below indexes both lists by the same i, so a difference in length has to stop the
    // check here.
    ASSERT_EQ(run.shots.size(), hand.shots.size()) << what;
    for (size_t i = 0; i < run.shots.size(); ++i) {
        // Two missing screenshots could compare as equal, so each one must exist before equality
        // means anything.
        EXPECT_GT(run.shots[i].width, 0) << what << ": shot " << i << " missing\n" << run.result.err;
        EXPECT_TRUE(run.shots[i] == hand.shots[i]) << what << ": shot " << i << " differs from the list typed by hand";
    }
}

// Ends every name with the given character, the last one included, and an empty list gives an
// empty file. The tests keep several lists in use at once, all named "list", so this relies on
// ScratchDir giving a separate directory for each call.
std::string WriteList(const std::vector<std::string>& names, char end) {
    std::string text;
    for (const std::string& name : names) text += name + end;
    std::string path = ScratchDir() + "/list";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Each case pairs a run that uses the options with a run whose files are typed out in the expected
// order. The second run reaches the same image by plain keys, so the expected pictures come from
// the viewer itself and no stored screenshots are needed.
TEST(ListOptions, EachGivesTheRunOfItsListTypedByHand) {
    const Folder& f = Pictures();
    std::vector<std::string> natural = Listed("-v");
    // The key scripts below count on four images. This also stops the test when ls gave nothing.
    ASSERT_EQ(natural.size(), 4u);
    std::string zebra = f.Path("zebra.bmp"), apple = f.Path("apple.bmp"), pic2 = f.Path("pic2.bmp"),
                pic10 = f.Path("pic10.bmp"), hidden = f.Path(".hidden.bmp");
    std::vector<std::string> reversed(natural.rbegin(), natural.rend());
    std::string lines = WriteList({zebra, apple, "", pic2}, '\n');   // an empty line is no name
    std::string nuls = WriteList({zebra, apple, pic2}, '\0');
    // Example: with -b pic10 the run starts on the third of apple, pic2, pic10, zebra, so the
    // typed run needs two Spaces before its first shot. With --sort mtime, apple is the oldest and
    // comes last, so the typed run gets there with Ctrl+End and Backspace then leads to pic10.
    const struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string keys;
        std::vector<std::string> hand;
        std::string handKeys;
    } cases[] = {
        {"--sort name", {"--sort", "name", f.dir}, walk, natural, walk},
        {"--sort mtime", {"--sort", "mtime", f.dir}, walk, Listed("-t"), walk},
        {"--sort=size", {"--sort=size", f.dir}, walk, Listed("-S"), walk},
        {"--sort size, named files", {"--sort", "size", zebra, pic2, apple, pic10}, walk, Listed("-S"), walk},
        {"--reverse", {"--reverse", f.dir}, walk, reversed, walk},
        {"--sort mtime --reverse", {"--sort", "mtime", "--reverse", f.dir}, walk, Listed("-tr"), walk},
        // A file with its folder, from the file on, and back to the folder's first.
        {"-b FILE", {"-b", pic10}, "S shot Space shot Ctrl+Home shot", natural, "S Space Space shot Space shot Ctrl+Home shot"},
        {"--start-at FILE", {"--start-at", pic10}, "S shot Backspace shot", natural, "S Space Space shot Backspace shot"},
        {"--start-at FILE FOLDER", {"--start-at", pic10, f.dir}, "S shot Space shot", natural, "S Space Space shot Space shot"},
        {"--start-at by another path", {"--start-at", f.dir + "//pic2.bmp", f.dir}, "S shot", natural, "S Space shot"},
        {"--start-at with --sort", {"--sort", "mtime", "--start-at", apple, f.dir}, "S shot Backspace shot", Listed("-t"),
         "S Ctrl+End shot Backspace shot"},
        // Several files with -b stay those files; a hidden one the folder leaves out stays alone.
        {"-b FILE FILE", {"-b", zebra, apple}, "S shot Space shot", {zebra, apple}, "S shot Space shot"},
        {"-b hidden file", {"-b", hidden}, "S shot Space shot", {hidden}, "S shot Space shot"},
        {"-i FILE", {"-i", lines}, "S shot Space shot Space shot", {zebra, apple, pic2}, "S shot Space shot Space shot"},
        {"-0 -i FILE", {"-0", "--files-from", nuls}, "S shot Space shot Space shot", {zebra, apple, pic2},
         "S shot Space shot Space shot"},
        {"-i FILE IMAGE", {"--files-from=" + lines, pic10}, "S shot Space shot", {pic10, zebra, apple, pic2}, "S shot Space shot"},
        // The index from the start, with the start selected, and Enter shows it.
        {"-t", {"-t", f.dir}, "shot Right Enter S shot", natural, "Enter shot Right Enter S shot"},
        {"-t --start-at", {"-t", "--start-at", pic10, f.dir}, "shot Enter S shot", natural, "Space Space Enter shot Enter S shot"},
    };
    for (const Case& c : cases) {
        ListRun run = RunWithKeys(c.args, c.keys);
        ListRun hand = RunWithKeys(c.hand, c.handKeys);
        ExpectSameRun(run, hand, c.what);
    }
}

TEST(ListOptions, NamesComeFromAPipeAsFromAFile) {
    const Folder& f = Pictures();
    // A fifo can't be read twice or sought in, so this passes only if the viewer takes the names
    // in one pass.
    std::string fifo = ScratchDir() + "/names";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string text = f.Path("zebra.bmp") + "\n" + f.Path("pic2.bmp") + "\n";
    // Opening a fifo for writing blocks until a reader opens it. Done on this thread before
    // RunWithKeys, it would wait forever, because the viewer would not have started yet.
    std::thread writer([&] {
        int fd = open(fifo.c_str(), O_WRONLY);   // waits for the viewer to open it
        if (fd >= 0) {
            if (write(fd, text.data(), text.size()) < 0) perror("write");
            // Closing the writing end gives the viewer its end of file, which ends the list.
            close(fd);
        }
    });
    ListRun run = RunWithKeys({"-o", "-i", fifo}, "S shot Space m shot");
    // The thread uses text and fifo by reference, and destroying a thread that has not been joined
    // ends the program, so it is joined before any of them goes out of scope.
    writer.join();
    ListRun hand = RunWithKeys({"-o", f.Path("zebra.bmp"), f.Path("pic2.bmp")}, "S shot Space m shot");
    ExpectSameRun(run, hand, "-i FIFO");
    // The mark is set after Space, so it falls on the second name.
    EXPECT_EQ(run.result.out, f.Path("pic2.bmp") + "\n");
}

TEST(ListOptions, MistakesEndWithStatusOneAndSaySo) {
    const Folder& f = Pictures();
    // The message is searched for within the error output, so a case can leave out the scratch
    // path in front of it. usage is true where the command line itself is malformed and false
    // where the options are well formed but a file or list doesn't fit.
    const struct Case {
        std::vector<std::string> args;
        const char* said;
        bool usage;
    } cases[] = {
        {{"--sort", "colour", f.dir}, "viewer: --sort wants name, mtime or size: colour\n", true},
        {{"--sort"}, "viewer: --sort wants name, mtime or size\n", true},
        {{"--random=x", f.dir}, "viewer: the random order's seed wants a whole number from 0 to 4294967295: --random=x\n", true},
        {{"--start-at"}, "viewer: --start-at wants the file to start at\n", true},
        {{"-i", f.Path("missing.txt")}, ": cannot read the list of names: no such file\n", false},
        {{"-i", f.dir}, ": cannot read the list of names: a directory, not a list of names\n", false},
        {{"-i", WriteList({}, '\n')}, "/list: the list of names is empty\n", false},
        {{"--start-at", f.Path("nothere.bmp"), f.dir}, "nothere.bmp: --start-at names a file that is not in the list of images\n", false},
        {{"--start-at", f.Path(".hidden.bmp")}, ".hidden.bmp: --start-at names a file that is not in the list of images\n", false},
        {{"--start-at", f.Path("apple.bmp"), f.Path("zebra.bmp")}, "apple.bmp: --start-at names a file", false},
    };
    for (const Case& c : cases) {
        ListRun run = RunWithKeys(c.args, "shot");
        // Some cases have a single argument, so the second is read only when it is there.
        std::string what = c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
        // A viewer that is quit with q also ends with status 1, so it takes the message and the
        // missing screenshot to tell a refusal from a normal run.
        EXPECT_EQ(run.result.status, 1) << what << "\n" << run.result.err;
        EXPECT_NE(run.result.err.find(c.said), std::string::npos) << what << "\n" << run.result.err;
        EXPECT_EQ(run.result.err.find("Usage:") != std::string::npos, c.usage) << what;
        EXPECT_EQ(run.shots.at(0).width, 0) << what << ": nothing is shown";
        EXPECT_EQ(run.result.out, "") << what << ": no load error, no key wait";
    }
}

// Runs the viewer inside the test process, so that the drop can be requested directly and
// imageList read afterwards.
TEST(ListOptions, FilesDroppedOnTheWindowComeInTheOrderAskedFor) {
    const Folder& f = Pictures();
    std::vector<std::string> args = {"/usr/bin/viewer", "--sort", "size", f.Path("apple.bmp")};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not change from here on. The
    // closing null pointer is not counted in the argc passed below.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    PlatformStart(static_cast<int>(args.size()), argv.data());
    ResetMachine();
    ASSERT_EQ(QueueKeyScript("Space Esc"), 1);
    const char* drop[] = {f.dir.c_str()};
    RequestOpen(drop, 1);   // taken at the first key wait
    EXPECT_EQ(RunViewer(static_cast<int>(args.size()), argv.data()), 1);
    std::vector<std::string> order;
    for (int32_t i = 0; i < static_cast<int32_t>(imageList.entries.size()); ++i) order.push_back(EntryPath(i));
    // The list started as apple alone. After the drop it is exactly the folder's four files,
    // largest first, so the drop replaced the old list and --sort still applied.
    EXPECT_EQ(order, Listed("-S"));
    EXPECT_EQ(imageList.shown, 1) << "the drop's first, then Space";
    ResetMachine();
}

TEST(ListOptions, RandomOrderIsAShuffleThatASeedRepeats) {
    const Folder& f = Pictures();
    // Four marks with three steps between them cover the four files, so the output names every
    // image in the order it was shown.
    std::string markAll = "m Space m Space m Space m";
    ListRun first = RunWithKeys({"-o", "--random=7", f.dir}, markAll);
    ListRun again = RunWithKeys({"-o", "--random=7", f.dir}, markAll);
    ListRun other = RunWithKeys({"-o", "--random=8", f.dir}, markAll);
    EXPECT_EQ(first.result.out, again.result.out);
    // -o prints the marked names in the list's order: that order typed by hand is the same run.
    std::vector<std::string> order;
    // Cuts the output at its line feeds. at is the start of the current name and end its line
    // feed, and the loop stops when no further one is found.
    for (size_t at = 0, end; (end = first.result.out.find('\n', at)) != std::string::npos; at = end + 1)
        order.push_back(first.result.out.substr(at, end - at));
    std::vector<std::string> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    // A plain ls sorts by bytes, as std::sort does here, so pic10 comes before pic2 in both. Equal
    // lists mean that no file was lost or repeated.
    EXPECT_EQ(sorted, Listed("")) << "every file once";
    ExpectSameRun(RunWithKeys({"--random=7", f.dir}, walk), RunWithKeys(order, walk), "--random=7");
    // Of 24 orders, seeds 7 and 8 give different ones, and no seed is needed for a shuffle.
    EXPECT_NE(first.result.out, other.result.out);
    EXPECT_EQ(RunWithKeys({"--random", f.dir}, "q").result.status, 1);
}

TEST(DesktopEntry, OneFileOpensItsFolderAtTheFileAndSeveralShowThose) {
    std::ifstream entry(std::string(SOURCE_DIR) + "/docs/viewer.desktop");
    std::string line, exec;
    // Reads to the end of the file, so the last Exec= line counts. If the file can't be opened,
    // exec stays empty and the assertion below stops the test.
    while (std::getline(entry, line))
        if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
    ASSERT_FALSE(exec.empty());
    // The command and its arguments, %F standing for the files chosen.
    auto Command = [&](const std::vector<std::string>& files) {
        // Splits at single spaces and has no notion of quotes. %F is replaced only where it is a
        // word by itself, and each file then becomes one argument, even with spaces in its path.
        std::vector<std::string> words;
        size_t at = 0;
        while (at < exec.size()) {
            size_t end = exec.find(' ', at);
            // The last word has no space after it. Taking the end of the text instead makes at
            // pass exec.size() below, which ends the loop.
            if (end == std::string::npos) end = exec.size();
            std::string word = exec.substr(at, end - at);
            if (word == "%F") words.insert(words.end(), files.begin(), files.end());
            else if (!word.empty()) words.push_back(word);
            at = end + 1;
        }
        EXPECT_EQ(words.at(0), "viewer");
        // RunWithKeys names the program itself, so only the arguments are returned.
        words.erase(words.begin());
        return words;
    };
    const Folder& f = Pictures();
    std::string zebra = f.Path("zebra.bmp"), apple = f.Path("apple.bmp"), pic2 = f.Path("pic2.bmp");
    // A double-click: the whole picture (fitted), and Space goes on through its folder.
    ListRun one = RunWithKeys(Command({pic2}), "S shot Space shot Space shot Backspace Backspace Backspace shot");
    // pic2 is second in the folder, hence one Space before the first shot. The other run sees
    // pic2, pic10 and zebra, then goes back three places to apple, which Ctrl+Home reaches here.
    ListRun folder = RunWithKeys({"-f", f.dir}, "S Space shot Space shot Space shot Ctrl+Home shot");
    ExpectSameRun(one, folder, "one file");
    ListRun three = RunWithKeys(Command({zebra, apple, pic2}), walk);
    ListRun typed = RunWithKeys({"-f", zebra, apple, pic2}, walk);
    ExpectSameRun(three, typed, "three files");
    // The walk presses Space three times on three images. The last press has nowhere to go, so the
    // fourth shot repeats the third, which would not hold if the rest of the folder had been
    // added.
    EXPECT_EQ(three.shots.back(), three.shots[2]) << "three files are all the list holds";
}

// --- Marks -------------------------------------------------------------------------------

TEST(Marks, ArePrintedExactlyAsGivenOneALineOrNulSeparated) {
    std::string dir = ScratchDir();
    // The names hold a space, bytes that are not valid UTF-8 and a line feed. The space after \xfe
    // also ends the hex escape, which would otherwise take in the letter b that follows.
    std::vector<std::string> names = {dir + "/two words.bmp", dir + "/\xff\xfe bytes.bmp", dir + "/new\nline.bmp",
                                      dir + "/plain.bmp"};
    for (size_t i = 0; i < names.size(); ++i) Write(names[i], Pattern(40 + 8 * static_cast<int>(i), static_cast<int>(i)));
    std::string markAll = "m Space m Space m Space m";

    ListRun lines = RunWithKeys({"-o", names[0], names[1], names[2], names[3]}, markAll);
    EXPECT_EQ(lines.result.status, 1);
    // names[2] is missing because its own line feed would make it read as two names in a list with
    // one name a line.
    EXPECT_EQ(lines.result.out, names[0] + "\n" + names[1] + "\n" + names[3] + "\n");
    // The name appears in shell quoting, with the line feed as a backslash and the octal digits
    // 012. The doubled backslash puts a real one in the expected text.
    std::string warning = "viewer: $'" + dir + "/new\\012line.bmp': a marked name holding a line feed is left out";
    EXPECT_NE(lines.result.err.find(warning), std::string::npos) << lines.result.err;

    ListRun nuls = RunWithKeys({"-0", "-o", names[0], names[1], names[2], names[3]}, markAll);
    // Adding '\0' as a character keeps it in the string, and std::string compares by length, so
    // the separators are checked too.
    EXPECT_EQ(nuls.result.out, std::string(names[0] + '\0' + names[1] + '\0' + names[2] + '\0' + names[3] + '\0'));
    EXPECT_EQ(nuls.result.err, "");

    // In the list's order, whatever the order of marking; m again unmarks; without -o
    // nothing is printed.
    ListRun order = RunWithKeys({"-o", names[0], names[1], names[3]}, "Ctrl+End m Ctrl+Home m Space m m");
    // names[3] is marked first and names[0] second, and names[1] is marked and unmarked again,
    // which leaves the first and last in list order.
    EXPECT_EQ(order.result.out, names[0] + "\n" + names[3] + "\n");
    EXPECT_EQ(RunWithKeys({names[0], names[1]}, markAll).result.out, "");
    // Names read with -0 -i come out whole, newline and all.
    ListRun read = RunWithKeys({"-0", "-o", "-i", WriteList({names[2], names[1]}, '\0')}, "m Space m");
    EXPECT_EQ(read.result.out, std::string(names[2] + '\0' + names[1] + '\0'));
}

TEST(Marks, ShowOnTheStatusLineAndInTheIndex) {
    const Folder& f = Pictures();
    ListRun shown = RunWithKeys({f.dir}, "S shot m shot m shot");
    ASSERT_EQ(shown.shots.size(), 3u);
    EXPECT_FALSE(shown.shots[0] == shown.shots[1]) << "the status line says the mark";
    EXPECT_TRUE(shown.shots[0] == shown.shots[2]) << "and no more once unmarked";
    // The mark changes the bottom text row only.
    const Picture& a = shown.shots[0];
    const Picture& b = shown.shots[1];
    // Leaves out the bottom 16 pixel rows, which hold the status line. The assertion stops at the
    // first difference instead of reporting every pixel.
    for (int y = 0; y < a.height - 16; ++y)
        for (int x = 0; x < a.width; ++x) ASSERT_EQ(a.At(x, y), b.At(x, y)) << x << "," << y;

    // In the index: the selected cell, the same mark whether made there or on the image.
    ListRun index = RunWithKeys({"-o", "-t", f.dir}, "shot m shot m shot Right m Right m Left m q shot");
    EXPECT_EQ(index.result.status, 1) << "q quits in the index";
    // apple is marked and unmarked, then pic2 and pic10 are marked, and going Left to pic2 takes
    // its mark away again, so pic10 alone is printed.
    EXPECT_EQ(index.result.out, f.Path("pic10.bmp") + "\n");
    EXPECT_FALSE(index.shots[0] == index.shots[1]) << "the cell shows its mark";
    EXPECT_TRUE(index.shots[0] == index.shots[2]) << "and no more once unmarked";
    EXPECT_EQ(index.shots[3].width, 0);
    // Marks pic2 while it is shown, then opens the index with Enter and moves to apple. The next
    // run marks it in the index and moves to the same cell, so the two screens must match.
    ListRun viaImage = RunWithKeys({"-o", f.dir}, "Space m Enter Left shot");
    ListRun inIndex = RunWithKeys({"-o", "-t", f.dir}, "Right m Left shot");
    EXPECT_TRUE(viaImage.shots[0] == inIndex.shots[0]);
    EXPECT_EQ(viaImage.result.out, inIndex.result.out);
}

// --- q -----------------------------------------------------------------------------------

TEST(QuitKey, QuitsAsEscDoesAndOnlyClosesTheHelp) {
    std::string image = Pictures().Path("apple.bmp");
    for (const char* key : {"q", "Q"}) {
        ListRun run = RunWithKeys({image}, std::string(key) + " shot");
        EXPECT_EQ(run.result.status, 1) << key;
        EXPECT_EQ(run.shots[0].width, 0) << key << ": the viewer had ended";
    }
    // The second shot can only be taken if q left the viewer running. Esc then ends it.
    ListRun help = RunWithKeys({image}, "shot F1 q shot Esc");
    EXPECT_EQ(help.shots[0], help.shots[1]) << "q closes the help and the picture comes back";
}

// --- R: the file again --------------------------------------------------------------------

class ReloadTest : public MachineTest {
protected:
    // The word has the BIOS layout: scan code in the high byte, character in the low one. 0x1372
    // is scan code 0x13 with 'r', and an arrow such as 0x4D00 has no character. The word is pushed
    // first so that HandleNextKey finds it waiting.
    int16_t Press(uint16_t word, uint8_t shift = 0) {
        KeyboardSetShiftState(shift);
        KeyboardPush(word);
        return HandleNextKey();
    }
    Picture Screen() {
        std::string path = ScratchDir() + "/screen.png";
        // EXPECT and not ASSERT, because googletest's ASSERT macros return without a value and
        // this method returns a Picture.
        EXPECT_EQ(WriteScreenshot(path.c_str()), 1);
        return ReadPng(path);
    }
    // The picture of the file as it is now, with the keys' view.
    Picture Fresh(const std::string& file) {
        ResetMachine();
        Open(file);
        for (uint16_t key : keys) Press(key);
        return Screen();
    }
    void Open(const std::string& file) {
        char* names[] = {const_cast<char*>(file.c_str())};
        SetImagePaths(file, ScratchDir() + "/work");
        ListImages(1, names);
        ASSERT_EQ(ShowFirstImage(), LoadDone);
    }
    static constexpr uint16_t KeyPlus = 0x0D2B, KeyRight = 0x4D00, KeyReload = 0x1372, KeyFlip = 0x2368;
    // One zoom step, two scrolls and a flip, so that none of these is at its starting value when
    // the file is reloaded.
    std::vector<uint16_t> keys = {KeyPlus, KeyRight, KeyRight, KeyFlip};
};

TEST_F(ReloadTest, RShowsTheChangedFileWithTheViewKept) {
    std::string file = ScratchDir() + "/changing.bmp";
    Write(file, Pattern(400, 1));
    Picture before = Fresh(file);
    Write(file, Pattern(400, 7));   // the same size, another picture
    Picture after = Fresh(file);
    // If the two patterns looked alike, the comparison after R would pass without a reload.
    ASSERT_FALSE(before == after);

    Write(file, Pattern(400, 1));
    ResetMachine();
    Open(file);
    for (uint16_t key : keys) Press(key);
    EXPECT_TRUE(Screen() == before);
    Write(file, Pattern(400, 7));
    EXPECT_EQ(Press(KeyReload), 0);
    EXPECT_TRUE(Screen() == after) << "the new picture, zoomed, scrolled and flipped as before";
    EXPECT_EQ(viewState.zoomLevel, 2);
    EXPECT_EQ(viewState.flipHorizontal, 1);

    // A file that is no image now leaves the picture as it was.
    Write(file, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    // The failed reload is handled like any other key: it returns 0, and the picture, its view and
    // its place in the list stay.
    EXPECT_EQ(Press(KeyReload), 0);
    EXPECT_TRUE(Screen() == after);
    EXPECT_EQ(imageList.shown, 0);
    // A smaller picture keeps the zoom and is held inside its new size.
    Write(file, Pattern(40, 3));
    // This reload follows a failed one, so it also shows that the viewer still knows which file to
    // read.
    EXPECT_EQ(Press(KeyReload), 0);
    EXPECT_EQ(viewState.zoomLevel, 2);
    EXPECT_EQ(viewState.imageWidth, 40);
    // The earlier scrolling to the right is undone, since a picture 40 pixels wide has nothing to
    // scroll to.
    EXPECT_EQ(viewState.originX, 0);
}

// --- The wheel -----------------------------------------------------------------------------

class WheelTest : public MachineTest {
protected:
    // 640 x 400 in the 320 x 200 mode; each pixel says its place: x mod 16, y mod 16.
    void Show() {
        StoreAndShow(640, 400, 19);
        // The pixels start after the signature at the head of the block and lie row after row, 640
        // bytes each.
        uint8_t* pixels = rowStore.memoryBlock + StoreSignatureLength;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 640; ++x) pixels[y * 640 + x] = static_cast<uint8_t>((x & 15) | (y & 15) << 4);
        mousePresent = MouseReset();
        // The pixels were replaced directly in the store, so the screen has to be drawn again to
        // show them.
        LayoutAndRedraw(1);
    }
    int16_t Press(uint16_t word) {
        KeyboardPush(word);
        return HandleNextKey();
    }
    // The wheel event is queued first and then taken by HandleNextKey, the same way as a key.
    int16_t Wheel(int notches, int x, int y) {
        EXPECT_EQ(MouseWheel(notches, x, y), 1);
        return HandleNextKey();
    }
};

// Places mod 16 that differ by at most one pixel.
bool Near(int a, int b) {
    // The mask wraps negative differences into 0 to 15. Places 0 and 15 give -15, which becomes 1,
    // and 3 and 4 give -1, which becomes 15, so both pairs are near. Places 2 and 5 give 13 and
    // are not.
    int d = (a - b) & 15;
    return d <= 1 || d == 15;
}

TEST_F(WheelTest, ZoomsAboutThePointer) {
    const struct Case {
        const char* what;
        std::vector<uint16_t> keys;   // the view before
        int notches, x, y;
    } cases[] = {
        {"in", {}, 1, 100, 60},
        {"in twice", {}, 2, 250, 170},
        {"in, scrolled", {0x4D00, 0x5000}, 1, 37, 150},
        {"out", {0x0D2B, 0x0D2B, 0x4D00, 0x4D00, 0x5000}, -1, 200, 100},
        {"turned", {0x1B5D}, 1, 100, 60},
        {"turned back", {0x1A5B}, 1, 230, 40},
        {"flipped", {0x2368}, 1, 90, 120},
        {"turned and flipped", {0x1B5D, 0x2F76}, 1, 200, 150},
        {"fitted", {0x352F}, 1, 120, 90},
    };
    for (const Case& c : cases) {
        ResetMachine();
        Show();
        for (uint16_t key : c.keys) Press(key);
        // Taken after the keys, because some cases zoom first. A notch is worth two levels, so two
        // notches add 4 and one notch back takes away 2.
        int16_t level = viewState.zoomLevel;
        // The colour index holds the image place: pixel (100, 60) has 4 in the low half and 12 in
        // the high half, which makes 196. Reading it before and after the wheel shows whether the
        // same spot stayed under the pointer, even when turned or flipped.
        int under = ScreenPixelIndex(c.x, c.y);
        EXPECT_EQ(Wheel(c.notches, c.x, c.y), 0);
        EXPECT_EQ(viewState.zoomLevel, level + 2 * c.notches) << c.what;
        int now = ScreenPixelIndex(c.x, c.y);
        // Column and row are compared separately, because neighbouring rows differ by 16 in the
        // index although they are one pixel apart.
        EXPECT_TRUE(Near(under & 15, now & 15) && Near(under >> 4, now >> 4))
            << c.what << ": under the pointer " << (under & 15) << "," << (under >> 4) << " became " << (now & 15)
            << "," << (now >> 4);
    }
    // The pointer's own place: off the picture's edge the view is held inside the image.
    ResetMachine();
    Show();
    // Zooming out while keeping the pixel at (5, 5) in place would put the origin left of and
    // above the image, so both coordinates are held at 0.
    EXPECT_EQ(Wheel(-1, 5, 5), 0);
    EXPECT_EQ(viewState.originX, 0);
    EXPECT_EQ(viewState.originY, 0);
}

}  // namespace
