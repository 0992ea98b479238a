#pragma once
// The options in front of the images on the command line: -r, -f, -s SECONDS (in tenths),
// -b, --start-at FILE, -t, -i FILE, -0, -o, --sort KEY, --reverse, --random[=N], --help,
// --version, and -- to end them. What follows them is read by the argument rule.
#include <cstdint>

enum : uint8_t { SortAsGiven = 0, SortName = 1, SortTime = 2, SortSize = 3 };

struct ViewerOptions {
    uint16_t recursive = 0;          // folders bring their subfolders' files too
    uint16_t fit = 0;                // every image starts fitted to the screen
    uint32_t slideshowTenths = 0;    // a slideshow from the start, at this interval in tenths of a second; 0: none
    uint16_t browse = 0;             // a lone file stands for its folder, starting at it
    uint16_t thumbnails = 0;         // the run opens in the thumbnail index
    uint16_t printMarked = 0;        // the marked names on standard output at the end
    uint16_t nulSeparated = 0;       // names read and printed end with NUL, not a line feed
    const char* startAt = nullptr;   // the list starts at this file
    const char* filesFrom = nullptr; // names one a line from this file ("-": standard input)
    uint8_t sort = SortAsGiven;      // the order of the whole list; as given: folders in name order
    uint16_t reverse = 0;
    uint16_t random = 0;             // shuffled, with randomSeed when seeded
    uint16_t seeded = 0;
    uint32_t randomSeed = 0;
};
extern ViewerOptions viewerOptions;

void ResetViewerOptions();

enum : int16_t {
    OptionsRun = 0,       // the images (if any) follow
    OptionsHelp = 1,      // --help: the usage on standard output, status 0
    OptionsVersion = 2,   // --version
    OptionsBad = 3,       // an unknown option or a bad value: the usage on standard error, status 1
};

// Reads the options from argument 1 on into viewerOptions; *first becomes the index of the
// first image argument (argc when there is none). Options end at the first argument that
// does not start with "-", at "-" alone (standard input) and after "--". For OptionsBad,
// *problem names what was wrong, and *first the argument at fault when there is one.
int16_t ReadOptions(int argc, char** argv, int* first, const char** problem);
