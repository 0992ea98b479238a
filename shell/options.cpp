// The command line's options, read before the argument rule sees the images.
#include "shell/options.h"

#include <cstring>

ViewerOptions viewerOptions;

namespace {

constexpr uint32_t MaxSlideshowTenths = 864000;   // a day

// A number of seconds from 0.1 to a day ("5", "0.5", "2.25"), in tenths rounded to the
// nearest; 0 for anything else.
uint32_t ReadTenths(const char* text) {
    if (text == nullptr) return 0;
    uint64_t thousandths = 0;
    int digits = 0;
    for (; *text >= '0' && *text <= '9'; ++text, ++digits) {
        thousandths = thousandths * 10 + static_cast<uint64_t>(*text - '0');
        if (thousandths > MaxSlideshowTenths) return 0;
    }
    thousandths *= 1000;
    if (*text == '.') {
        ++text;
        uint64_t scale = 100;
        for (; *text >= '0' && *text <= '9'; ++text, ++digits) {
            thousandths += static_cast<uint64_t>(*text - '0') * scale;
            scale /= 10;
        }
    }
    if (*text != 0 || digits == 0) return 0;
    uint64_t tenths = (thousandths + 50) / 100;
    if (tenths < 1 || tenths > MaxSlideshowTenths) return 0;
    return static_cast<uint32_t>(tenths);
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
            const char* value = a[1] == 's' ? (i + 1 < argc ? argv[++i] : nullptr)
                                : a[11] == '=' ? a + 12
                                               : (i + 1 < argc ? argv[++i] : nullptr);
            viewerOptions.slideshowTenths = ReadTenths(value);
            if (viewerOptions.slideshowTenths == 0) {
                *problem = "the slideshow wants a number of seconds from 0.1 to 86400";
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
