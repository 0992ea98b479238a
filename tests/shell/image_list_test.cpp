// The list of images: which command lines name a work directory, what a folder lists,
// and the natural name order, checked against `ls -v`.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "shell/image_list.h"
#include "tests/support.h"

namespace {

using ImageListTest = MachineTest;

// Builds small folders in a scratch directory, passes their paths to the image list code as
// command-line arguments and checks the order, kind and origin of the entries. ListImages fills
// the global imageList and returns the number of entries, and EntryPaths reads the paths back for
// comparison. The files hold a single byte, because listing goes by name and file type and not by
// content. The name order is also tested alone, against the system's ls and against fixed pairs.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }

// Copies the paths into strings of its own, so the result does not depend on what later happens to
// the list's storage.
std::vector<std::string> EntryPaths() {
    std::vector<std::string> paths;
    for (int32_t i = 0; i < static_cast<int32_t>(imageList.entries.size()); ++i) paths.emplace_back(EntryPath(i));
    return paths;
}

// The answer is 1 only for exactly two arguments, where the first is not a folder and the second
// is an existing folder, is empty or ends in a slash. The slash decides for a path that does not
// exist yet: "not-yet/" is a work directory, "not-yet" one more file.
TEST_F(ImageListTest, TheSecondArgumentIsAWorkDirectoryOnlyAfterAFile) {
    std::string dir = ScratchDir();
    std::string file = dir + "/a.gif";
    Touch(file);
    struct Case {
        std::vector<std::string> arguments;
        int16_t want;
    } cases[] = {
        {{file}, 0},
        {{file, dir}, 1},
        {{file, ""}, 1},
        {{file, dir + "/not-yet/"}, 1},
        {{file, dir + "/not-yet"}, 0},
        {{file, file}, 0},
        {{file, dir, file}, 0},          // more than two always make a list
        {{file, file, dir}, 0},
        {{dir, dir}, 0},                 // a folder first: both are folders
        {{dir, ""}, 0},
        {{"-", dir}, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> strings = c.arguments;
        // The program's name takes place 0 as in a real argv, so a file and a folder make a count
        // of 3. It goes in before the pointers are taken, because inserting moves the strings.
        strings.insert(strings.begin(), "viewer");
        std::vector<char*> argv;
        for (std::string& s : strings) argv.push_back(s.data());
        std::string shown;
        for (const std::string& s : c.arguments) shown += "'" + s + "' ";
        EXPECT_EQ(HasWorkDirectoryArgument(static_cast<int>(argv.size()), argv.data()), c.want) << shown;
    }
}

TEST_F(ImageListTest, FoldersListTheirPlainFilesInNaturalOrderBetweenTheNamedFiles) {
    std::string dir = ScratchDir();
    for (const char* name : {"img10.gif", "img2.bmp", "img1.pcx", "notes.txt", ".hidden.gif"}) Touch(dir + "/" + name);
    mkdir((dir + "/sub").c_str(), 0755);
    Touch(dir + "/sub/inner.gif");
    // The pipe is named like an image, so leaving it out takes a check of the file type. Hidden
    // names and subfolders are left out too, while notes.txt stays, as the extension plays no
    // part.
    mkfifo((dir + "/pipe.gif").c_str(), 0600);
    std::string slashed = dir + "/";
    std::vector<std::string> arguments = {"first.gif", dir, "middle.gif", slashed, "-"};
    std::vector<char*> names;
    for (std::string& s : arguments) names.push_back(s.data());
    // One named file, four from the folder, one named, the same four again and "-" make 11.
    EXPECT_EQ(ListImages(static_cast<int>(names.size()), names.data()), 11);
    std::vector<std::string> folder = {"img1.pcx", "img2.bmp", "img10.gif", "notes.txt"};
    std::vector<std::string> want = {"first.gif"};
    for (const std::string& name : folder) want.push_back(dir + "/" + name);
    want.push_back("middle.gif");
    for (const std::string& name : folder) want.push_back(slashed + name);
    want.push_back("-");
    EXPECT_EQ(EntryPaths(), want);
    EXPECT_EQ(imageList.entries[0].kind, EntryNamed);
    EXPECT_EQ(imageList.entries[1].kind, EntryListed);
    EXPECT_EQ(ImagesInList(), 11) << "nothing is known to be left out before it is tried";
    ASSERT_EQ(imageList.folders.size(), 2u);
    EXPECT_EQ(imageList.folders[0].path, dir);
    EXPECT_EQ(imageList.folders[1].path, slashed);
    // The range is half open: first.gif is entry 0, the folder gave 1 to 4, and end is 5, the
    // place of middle.gif.
    EXPECT_EQ(imageList.folders[0].first, 1);   // the entries each folder gave
    EXPECT_EQ(imageList.folders[0].end, 5);
    EXPECT_EQ(imageList.folders[1].first, 6);
    EXPECT_EQ(imageList.folders[1].end, 10);
}

TEST_F(ImageListTest, AFolderThatCannotBeListedIsRemembered) {
    std::string missing = ScratchDir() + "/gone/";
    std::vector<char*> names = {missing.data()};
    EXPECT_EQ(ListImages(1, names.data()), 1) << "no folder of that name: a file";
    std::string dir = ScratchDir();
    Touch(dir + "/a.gif");
    // Root can read a folder whatever its permission bits say, so the refusal cannot be brought
    // about there.
    if (geteuid() != 0) {
        chmod(dir.c_str(), 0300);   // can be entered, not read
        names = {dir.data()};
        EXPECT_EQ(ListImages(1, names.data()), 0);
        EXPECT_EQ(imageList.listingFailure, 102);
        chmod(dir.c_str(), 0755);
    }
}

TEST_F(ImageListTest, PathsKeepTheirPlaceWhereverTheListGrows) {
    // 6,000 names of 200 bytes fill more than one block of paths; an argument longer than
    // a block has one of its own, and the names after it go on in a new one.
    std::string dir = ScratchDir();
    // Filled in the order of the numbers, which is also the natural order. Names with equally many
    // digits differ only in the number; one with fewer digits has an extra 's' where the other has
    // its '-', and letters sort before other characters, so 9 comes before 10.
    std::vector<std::string> want;
    for (int i = 0; i < 6000; ++i) {
        char number[16];
        snprintf(number, sizeof number, "-%d.gif", i);
        std::string name = std::string(200 - strlen(number), 's') + number;
        Touch(dir + "/" + name);
        want.push_back(dir + "/" + name);
    }
    std::string huge(PathBlockBytes + PathBlockBytes / 2, 'h');
    std::vector<std::string> arguments = {"first.gif", dir, huge, "after.gif", dir};
    std::vector<char*> names;
    for (std::string& s : arguments) names.push_back(s.data());
    ASSERT_EQ(ListImages(static_cast<int>(names.size()), names.data()), 2 * 6000 + 3);
    // Read only after the whole list is built, so a path that had moved or been overwritten while
    // later names were added would show up here.
    std::vector<std::string> paths = EntryPaths();
    EXPECT_EQ(paths[0], "first.gif");
    EXPECT_TRUE(std::equal(want.begin(), want.end(), paths.begin() + 1)) << "the folder in natural order";
    EXPECT_EQ(paths[6001], huge);
    EXPECT_EQ(paths[6002], "after.gif");
    EXPECT_TRUE(std::equal(want.begin(), want.end(), paths.begin() + 6003)) << "the folder again, after the long one";
    // Each listing of the folder needs at least two blocks and the long argument has one to
    // itself, which makes five.
    EXPECT_GE(imageList.pathBlocks.size(), 5u);
}

// Names whose order `ls -v` decides by its version rules: numbers, leading zeros,
// suffixes, "~", dots, letters against other bytes, and ties.
const char* const trickyNames[] = {
    "img10.gif", "img2.gif", "img1.gif", "img02.gif", "img001.gif", "IMG3.gif", "img.gif", "img",
    "img-2.gif", "img_2.gif", "img 2.gif", "img~.gif", "img2~.gif", "img2.gif~", "a", "a1", "a01", "a001",
    "a1b", "a1.b", "a1.b2", "a.1", "a.b.c", "a.tar.gz", "a.tar", "a1.tar.gz", "a10.tar.gz", "a2.tar.gz",
    "x9y", "x10y", "x10", "x9", "b.", "b..", "b.1x", "b.x1", "_b", "-b", "~b", "Zeta", "alpha", "Alpha",
    "1", "01", "10", "9", "1.5.gif", "1.10.gif", "1.9.gif", "v1.2.3", "v1.10.1", "v1.2.10", "caf\xc3\xa9.gif",
    "cafe.gif", "9999999999999999999999.gif", "10000000000000000000000.gif",
    // A long stem in common, the difference inside or after a run of digits.
    "page-10-a9", "page-10-a10", "page-010-a9", "page-10-b", "page-10", "page-100", "page-10.gif", "page-1",
};

TEST(NaturalNameOrder, SortsAsLsV) {
    if (system("ls --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no GNU ls";
    std::string dir = ScratchDir();
    // Every name becomes a file and must come back from ls exactly once. A new name therefore has
    // to be unique, without a slash or line break, and may not start with a dot, because ls
    // without -a leaves those out.
    std::vector<std::string> names(std::begin(trickyNames), std::end(trickyNames));
    for (const std::string& name : names) Touch(dir + "/" + name);
    // Kept outside the folder, because the shell creates the output file before ls runs and ls
    // would list it as well.
    std::string listing = dir + "/../ls-v.txt";
    ASSERT_EQ(system(("cd '" + dir + "' && LC_ALL=C ls -1v >'" + listing + "'").c_str()), 0);
    std::vector<std::string> want;
    std::ifstream in(listing);
    for (std::string line; std::getline(in, line);) want.push_back(line);
    // std::sort does not keep the order of elements that compare equal, so NaturalNameOrder has to
    // settle ties such as a1, a01 and a001 itself for the result to match.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return NaturalNameOrder(a.c_str(), b.c_str()) < 0; });
    EXPECT_EQ(names, want);
}

// Each pair is tried both ways round, since a sort needs the two answers to agree. Byte by byte
// img10 would come before img2, as '1' is less than '2'; by value 2 comes before 10.
TEST(NaturalNameOrder, NumbersCompareByValue) {
    struct Case { const char* a; const char* b; } before[] = {
        {"img2.gif", "img10.gif"}, {"img9", "img10"}, {"a1b2", "a1b10"}, {"photo 5.bmp", "photo 12.bmp"},
        {"img2.gif", "img2.pcx"},  {"a.gif", "b.bmp"}, {".a", "a"},
    };
    for (const Case& c : before) {
        EXPECT_LT(NaturalNameOrder(c.a, c.b), 0) << c.a << " before " << c.b;
        EXPECT_GT(NaturalNameOrder(c.b, c.a), 0) << c.b << " after " << c.a;
    }
    EXPECT_EQ(NaturalNameOrder("same.gif", "same.gif"), 0);
}

}  // namespace
