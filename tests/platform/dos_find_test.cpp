// The long-name find calls over a host directory: which entries come with which
// attributes, the name patterns, the errors, and searches given up half-way.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>

#include "platform/dos.h"
#include "tests/support.h"

namespace {

using DosFindTest = MachineTest;

// Every entry the search finds, with its attributes; the error that ended it in *end.
std::map<std::string, uint16_t> FindAll(const std::string& pattern, uint16_t attributes, uint16_t* end) {
    std::map<std::string, uint16_t> found;
    DosFindData entry{};
    // The same entry object goes to the first call and to the following ones, because it carries
    // the search along with the result.
    uint16_t error = DosFindFirst(pattern.c_str(), attributes, &entry);
    while (error == 0) {
        // emplace refuses a name that is already in the map, which is how an entry reported twice
        // is noticed.
        EXPECT_TRUE(found.emplace(entry.name, entry.attributes).second) << "twice: " << entry.name;
        error = DosFindNext(&entry);
    }
    *end = error;
    return found;
}

// The temporary stream is closed at the end of the statement, so the file holds its one byte when
// the next call looks at it.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }

// A directory with one or more of each kind: plain, hidden, subdirectory, pipe, and links to a
// file, to a directory and to nothing.
class FolderOfKinds : public DosFindTest {
protected:
    void SetUp() override {
        // The override replaces the base version, so the machine's own set-up has to be called by
        // hand before the directory is filled.
        DosFindTest::SetUp();
        dir = ScratchDir();
        Touch(dir + "/b.gif");
        Touch(dir + "/a.txt");
        Touch(dir + "/.hidden.gif");
        mkdir((dir + "/sub").c_str(), 0755);
        mkdir((dir + "/.git").c_str(), 0755);
        // A pipe is neither a file nor a directory. The search reports it with the system
        // attribute, and just when that is asked for.
        mkfifo((dir + "/pipe").c_str(), 0600);
        symlink((dir + "/b.gif").c_str(), (dir + "/link.gif").c_str());
        symlink((dir + "/sub").c_str(), (dir + "/linked-sub").c_str());
        symlink((dir + "/nowhere").c_str(), (dir + "/dangling.gif").c_str());
    }
    std::string dir;
};

TEST_F(FolderOfKinds, PlainFilesComeAlwaysTheOtherKindsWhenAskedFor) {
    constexpr uint16_t Archive = DosAttributeArchive, Hidden = DosAttributeHidden, System = DosAttributeSystem,
                       Directory = DosAttributeDirectory;
    // The maps are compared whole, so an extra name fails as well as a missing one. Asked bits add
    // kinds to the plain files, and an entry with two special attributes needs both: .git is
    // missing from the rows for directories alone and hidden alone, and comes with "everything".
    struct Case {
        const char* what;
        uint16_t asked;
        std::map<std::string, uint16_t> want;
    } cases[] = {
        {"plain files", 0, {{"a.txt", Archive}, {"b.gif", Archive}, {"link.gif", Archive | DosAttributeLink}}},
        {"and directories", Directory,
         {{"a.txt", Archive}, {"b.gif", Archive}, {"link.gif", Archive | DosAttributeLink}, {"sub", Directory}, {"linked-sub", Directory | DosAttributeLink}}},
        {"and hidden ones", Hidden, {{"a.txt", Archive}, {"b.gif", Archive}, {"link.gif", Archive | DosAttributeLink}, {".hidden.gif", Archive | Hidden}}},
        {"and other kinds", System, {{"a.txt", Archive}, {"b.gif", Archive}, {"link.gif", Archive | DosAttributeLink}, {"pipe", System}}},
        {"everything", Hidden | System | Directory,
         {{"a.txt", Archive}, {"b.gif", Archive}, {"link.gif", Archive | DosAttributeLink}, {".hidden.gif", Archive | Hidden},
          {"sub", Directory}, {"linked-sub", Directory | DosAttributeLink}, {".git", Directory | Hidden}, {"pipe", System}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint16_t end = 0;
        EXPECT_EQ(FindAll(dir + "/*", c.asked, &end), c.want) << "no \".\", \"..\" or link pointing nowhere";
        // A search that found entries ends with the same code 18 as one that found none.
        EXPECT_EQ(end, 18);
    }
}

TEST_F(FolderOfKinds, PatternsMatchTheNames) {
    uint16_t end = 0;
    EXPECT_EQ(FindAll(dir + "/*.*", 0, &end).size(), 3u) << "*.* is every name, as on DOS";
    // The hidden .hidden.gif ends in .gif too but was not asked for. 0x20 is the archive
    // attribute, and the link adds 0x400 to it.
    EXPECT_EQ(FindAll(dir + "/*.gif", 0, &end), (std::map<std::string, uint16_t>{{"b.gif", 0x20}, {"link.gif", 0x420}}));
    EXPECT_EQ(FindAll(dir + "/?.txt", 0, &end).size(), 1u);
    EXPECT_TRUE(FindAll(dir + "/*.pcx", 0, &end).empty());
    // Still holds the result of the *.pcx search on the line above, so the two must stay together.
    EXPECT_EQ(end, 18) << "nothing matches: no more files";
    std::string here = ScratchDir();
    Touch(here + "/only");
    char before[4096];
    // The current directory belongs to the whole process and must be put back for the tests that
    // follow. The check in between is an EXPECT, so a wrong count does not skip the return.
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(chdir(here.c_str()), 0);
    EXPECT_EQ(FindAll("*", 0, &end).size(), 1u) << "without a directory: the current one";
    ASSERT_EQ(chdir(before), 0);
}

// Code 3 means the path does not lead to a directory, code 5 that the directory is there but may
// not be read.
TEST_F(DosFindTest, DirectoriesThatCannotBeSearched) {
    std::string dir = ScratchDir();
    Touch(dir + "/file");
    DosFindData entry{};
    EXPECT_EQ(DosFindFirst((dir + "/missing/*").c_str(), 0, &entry), 3);
    EXPECT_EQ(DosFindFirst((dir + "/file/*").c_str(), 0, &entry), 3) << "a file is no directory";
    if (geteuid() != 0) {   // root reads any directory
        std::string locked = ScratchDir();
        chmod(locked.c_str(), 0);
        EXPECT_EQ(DosFindFirst((locked + "/*").c_str(), 0, &entry), 5);
        chmod(locked.c_str(), 0755);
    }
}

// Both ways of ending a search must free its slot: closing it early and reading it to the end.
TEST_F(DosFindTest, SearchesGivenUpAreClosedAndTheirSlotsComeBack) {
    std::string dir = ScratchDir();
    for (const char* name : {"1", "2", "3"}) Touch(dir + "/" + name);
    // Many more searches than may be open at once, each left after its first entry.
    for (int i = 0; i < 100; ++i) {
        DosFindData entry{};
        ASSERT_EQ(DosFindFirst((dir + "/*").c_str(), 0, &entry), 0) << "search " << i;
        DosFindClose(entry.search);
        // The entry still names the closed search. Using it must give the ordinary end code, not
        // an entry from some other search.
        EXPECT_EQ(DosFindNext(&entry), 18) << "a closed search has nothing more";
    }
    // A search that ran to its end closes by itself.
    for (int i = 0; i < 100; ++i) {
        uint16_t end = 0;
        // FindAll does not call DosFindClose. If finished searches kept their slots, a later first
        // call would fail and the map would come back empty.
        ASSERT_EQ(FindAll(dir + "/*", 0, &end).size(), 3u);
    }
}

}  // namespace
