// The command line's options, read before the argument rule sees the images.
#include "shell/options.h"

#include <cstdlib>
#include <cstring>

// Walks the arguments from index 1, writing options into the shared viewerOptions until an image,
// a lone "-" or "--" ends the walk. Each call starts from the defaults; --help, --version or a bad
// option returns at once, leaving later arguments unread.
ViewerOptions viewerOptions;

namespace {

constexpr long MaxSlideshowSeconds = 86400;

// A whole number of seconds from 1 to a day; 0 for anything else.
uint16_t ReadSeconds(const char* text) {
    // strtol would skip leading blanks and accept a sign, so " 5" and "+5" are refused here.
    if (text == nullptr || *text < '0' || *text > '9') return 0;
    char* end = nullptr;
    long seconds = strtol(text, &end, 10);
    if (*end != 0 || seconds < 1 || seconds > MaxSlideshowSeconds) return 0;
    // Uncapped, 86400 would wrap to 20864 in 16 bits.
    return static_cast<uint16_t>(seconds > 65535 ? 65535 : seconds);
}

}  // namespace

void ResetViewerOptions() { viewerOptions = ViewerOptions{}; }

int16_t ReadOptions(int argc, char** argv, int* first, const char** problem) {
    ResetViewerOptions();
    *problem = "";
    int i = 1;
    for (; i < argc; ++i) {
        const char* a = argv[i];
        if (a[0] != '-' || a[1] == 0) break;   // an image, or "-" for standard input
        if (strcmp(a, "--") == 0) {
            // Steps past "--", so an image name after it may start with "-".
            ++i;
            break;
        }
        if (strcmp(a, "--help") == 0) return OptionsHelp;
        if (strcmp(a, "--version") == 0) return OptionsVersion;
        if (strcmp(a, "-r") == 0 || strcmp(a, "--recursive") == 0) {
            viewerOptions.recursive = 1;
        } else if (strcmp(a, "-f") == 0 || strcmp(a, "--fit") == 0) {
            viewerOptions.fit = 1;
        } else if (strcmp(a, "-s") == 0 || strcmp(a, "--slideshow") == 0 || strncmp(a, "--slideshow=", 12) == 0) {
            // In the long forms index 11 holds "=" or the terminating zero. A separate value is
            // consumed by ++i; a missing one becomes null, which ReadSeconds turns into 0.
            const char* value = a[1] == 's' ? (i + 1 < argc ? argv[++i] : nullptr)
                                : a[11] == '=' ? a + 12
                                               : (i + 1 < argc ? argv[++i] : nullptr);
            viewerOptions.slideshowSeconds = ReadSeconds(value);
            if (viewerOptions.slideshowSeconds == 0) {
                *problem = "the slideshow wants a whole number of seconds from 1 to 86400";
                return OptionsBad;
            }
        } else {
            *problem = "unknown option";
            *first = i;
            return OptionsBad;
        }
    }
    *first = i;
    return OptionsRun;
}
