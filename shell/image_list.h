#pragma once
// The images of one run: the files and folders the command line names (or a drop on the
// window), in their order, each folder as its files in natural name order; which of them
// can be shown is learnt when each is reached.
#include <cstdint>
#include <string>
#include <vector>

enum : uint8_t {
    EntryNamed = 0,    // named by the user: whatever keeps it off the screen is said
    EntryListed = 1,   // found in a named folder: one that is no image is left out quietly
};
enum : uint8_t {
    EntryUntried = 0,
    EntryRecognised = 1,   // a format probe took it
    EntryLeftOut = 2,      // cannot be shown: passed over from now on
};

struct ListEntry {
    uint32_t pathAt = 0;   // where its path starts: block pathAt / PathBlockBytes of ImageList::pathBlocks, at pathAt % PathBlockBytes
    uint8_t kind = EntryNamed;
    uint8_t state = EntryUntried;
    uint8_t noImage = 0;      // left out as no image at all, without a line
    uint8_t damageSaid = 0;   // shown damaged, and said so once
};

// A named folder that could be listed, and the entries it gave.
struct ListedFolder {
    std::string path;
    int32_t first = 0;
    int32_t end = 0;
};

// The paths are kept in blocks of this size, each made once and never moved, so that a
// list of many files grows without copying what it holds (and without holding it twice
// meanwhile). A path longer than a block has a block of its own, which takes no other.
constexpr uint32_t PathBlockBytes = 1u << 20;

struct ImageList {
    std::vector<std::vector<char>> pathBlocks;   // every entry's path, NUL-terminated, one after another
    std::vector<ListEntry> entries;
    std::vector<ListedFolder> folders; // the named folders that were listed
    int32_t leftOut = 0;              // entries in the state EntryLeftOut
    int32_t shown = -1;               // the entry on screen; -1 before the first
    int32_t probeNext = 0;            // the next entry the idle probing looks at
    int16_t firstFailure = 0;         // the status of the first entry that could not be shown
    int16_t listingFailure = 0;       // 102 when a named folder could not be listed
    int16_t endStatus = 0;            // the run's status when a step ended it (105: ESC)
    uint8_t deepFolderSaid = 0;       // a folder too deep for -r was said on standard error
};
extern ImageList imageList;

void ResetImageList();

// 1 when the command line has the form IMAGE WORKDIR: the first argument is no directory,
// and the second is empty, ends in "/" or names an existing directory, and there is no
// third. In every other form each argument is an image or a folder.
int16_t HasWorkDirectoryArgument(int argc, char** argv);

// Makes the list of the named files and folders (a folder that cannot be listed is said
// on standard error at once). The number of entries.
int32_t ListImages(int count, char** names);

const char* EntryPath(int32_t index);
// The entries that may still be shown, and the place of one among them, from 1.
int32_t ImagesInList();
int32_t PlaceInList(int32_t index);

// Natural name order, as `ls -v` sorts: runs of digits compare as numbers ("img2" before
// "img10"), a name's suffix such as ".gif" last; negative, 0 or positive.
int NaturalNameOrder(const char* a, const char* b);
