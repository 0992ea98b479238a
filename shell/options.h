#pragma once
// The options in front of the images on the command line: -r, -f, -s SECONDS (in tenths), --help,
// --version, and -- to end them. What follows them is read by the argument rule.
#include <cstdint>

struct ViewerOptions {
    uint16_t recursive = 0;          // folders bring their subfolders' files too
    uint16_t fit = 0;                // every image starts fitted to the screen
    uint32_t slideshowTenths = 0;    // a slideshow from the start, at this interval in tenths of a second; 0: none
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
// *problem names what was wrong.
int16_t ReadOptions(int argc, char** argv, int* first, const char** problem);
