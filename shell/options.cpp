// The command line's options, read before the argument rule sees the images.
#include "shell/options.h"

#include <cstring>

// Turns the command line into the shared viewerOptions and tells the caller how to go on.
// ReadOptions walks the arguments once, matching plain switches with Is and options that carry a
// value with TakesValue, which may step the index past a separate value. The small readers turn
// that text into numbers or a sort key and return a value of their own for bad input. When a
// switch is repeated, the later one overrides.
ViewerOptions viewerOptions;

namespace {

constexpr uint32_t MaxSlideshowTenths = 864000;   // a day

// A number of seconds from 0.1 to a day ("5", "0.5", "2.25"), in tenths rounded to the
// nearest; 0 for anything else.
uint32_t ReadTenths(const char* text) {
    // TakesValue gives null when -s is the last argument.
    if (text == nullptr) return 0;
    uint64_t thousandths = 0;
    int digits = 0;
    for (; *text >= '0' && *text <= '9'; ++text, ++digits) {
        thousandths = thousandths * 10 + static_cast<uint64_t>(*text - '0');
        // A loose limit on whole seconds that stops a long run of digits from overflowing. 100000
        // passes here and is refused by the exact check at the end.
        if (thousandths > MaxSlideshowTenths) return 0;
    }
    thousandths *= 1000;
    if (*text == '.') {
        ++text;
        // The scale runs 100, 10, 1, then 0, so digits after the third decimal are accepted but
        // add nothing.
        uint64_t scale = 100;
        for (; *text >= '0' && *text <= '9'; ++text, ++digits) {
            thousandths += static_cast<uint64_t>(*text - '0') * scale;
            scale /= 10;
        }
    }
    // Refuses trailing text and a lone "."; "5." and ".5" both pass, having a digit.
    if (*text != 0 || digits == 0) return 0;
    // "2.25" gives 2250 thousandths, and (2250 + 50) / 100 is 23 tenths. "0.04" comes to 0 and is
    // refused below, while "0.05" rounds up to 1.
    uint64_t tenths = (thousandths + 50) / 100;
    if (tenths < 1 || tenths > MaxSlideshowTenths) return 0;
    return static_cast<uint32_t>(tenths);
}

// A seed: decimal digits, at most 4294967295. 1 when it is one.
int16_t ReadSeed(const char* text, uint32_t* seed) {
    uint64_t value = 0;
    // "--random=" with nothing after it is an error, not seed 0.
    if (*text == 0) return 0;
    for (; *text != 0; ++text) {
        if (*text < '0' || *text > '9') return 0;
        value = value * 10 + static_cast<uint64_t>(*text - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        if (value > 0xFFFFFFFFull) return 0;
    }
    *seed = static_cast<uint32_t>(value);
    return 1;
}

uint8_t SortKeyOf(const char* text) {
    if (strcmp(text, "name") == 0) return SortName;
    if (strcmp(text, "mtime") == 0) return SortTime;
    if (strcmp(text, "size") == 0) return SortSize;
    // Doubles as the answer for an unknown word, which ReadOptions reports as an error.
    return SortAsGiven;
}

// The option at argv[*i] when it is -short, --long VALUE or --long=VALUE: 1 with *value
// the value (null when the command line ends before it), else 0.
int16_t TakesValue(int argc, char** argv, int* i, const char* shortName, const char* longName, const char** value) {
    const char* a = argv[*i];
    size_t length = strlen(longName);
    // The "=" must follow the name directly, so "--sorted" does not pass for "--sort". The short
    // form has no joined value: "-s5" ends as an unknown option.
    if (strncmp(a, longName, length) == 0 && a[length] == '=') {
        *value = a + length + 1;
        return 1;
    }
    if (strcmp(a, longName) != 0 && (shortName == nullptr || strcmp(a, shortName) != 0)) return 0;
    *value = *i + 1 < argc ? argv[++*i] : nullptr;
    return 1;
}

int16_t Is(const char* a, const char* shortName, const char* longName) {
    return (shortName != nullptr && strcmp(a, shortName) == 0) || strcmp(a, longName) == 0;
}

}  // namespace

void ResetViewerOptions() { viewerOptions = ViewerOptions{}; }

int16_t ReadOptions(int argc, char** argv, int* first, const char** problem) {
    // Starts from the defaults, so a second call keeps nothing from the first.
    ResetViewerOptions();
    ViewerOptions& o = viewerOptions;
    *problem = "";
    *first = 0;
    int i = 1;
    for (; i < argc; ++i) {
        const char* a = argv[i];
        const char* value = nullptr;
        if (a[0] != '-' || a[1] == 0) break;   // an image, or "-" for standard input
        if (strcmp(a, "--") == 0) {
            // Steps over "--" itself, so that first names the argument after it, even one like
            // "-r".
            ++i;
            break;
        }
        // Answers at once: faults in later arguments go unseen, but an earlier one has already
        // been returned.
        if (strcmp(a, "--help") == 0) return OptionsHelp;
        if (strcmp(a, "--version") == 0) return OptionsVersion;
        if (Is(a, "-r", "--recursive")) {
            o.recursive = 1;
        } else if (Is(a, "-f", "--fit")) {
            o.fit = 1;
        } else if (Is(a, "-b", "--browse")) {
            o.browse = 1;
        } else if (Is(a, "-t", "--thumbnails")) {
            o.thumbnails = 1;
        } else if (Is(a, "-o", "--print-marked")) {
            o.printMarked = 1;
        } else if (Is(a, "-0", "--null")) {
            o.nulSeparated = 1;
        } else if (Is(a, nullptr, "--reverse")) {
            o.reverse = 1;
        } else if (Is(a, nullptr, "--random")) {
            o.random = 1;
            // Drops the seed of an earlier --random=SEED. A seed must be joined with "=": in
            // "--random 5" the 5 is the first image.
            o.seeded = 0;
        } else if (strncmp(a, "--random=", 9) == 0) {
            o.random = 1;
            o.seeded = 1;
            if (!ReadSeed(a + 9, &o.randomSeed)) {
                *problem = "the random order's seed wants a whole number from 0 to 4294967295";
                *first = i;
                return OptionsBad;
            }
        } else if (TakesValue(argc, argv, &i, "-s", "--slideshow", &value)) {
            o.slideshowTenths = ReadTenths(value);
            if (o.slideshowTenths == 0) {
                *problem = "the slideshow wants a number of seconds from 0.1 to 86400";
                return OptionsBad;
            }
        } else if (TakesValue(argc, argv, &i, nullptr, "--start-at", &value)) {
            if (value == nullptr || value[0] == 0) {
                *problem = "--start-at wants the file to start at";
                return OptionsBad;
            }
            // Only the pointer is kept, so argv must outlive the use of viewerOptions.
            o.startAt = value;
        } else if (TakesValue(argc, argv, &i, "-i", "--files-from", &value)) {
            if (value == nullptr || value[0] == 0) {
                *problem = "--files-from wants a file of names, or - for standard input";
                return OptionsBad;
            }
            o.filesFrom = value;
        } else if (TakesValue(argc, argv, &i, nullptr, "--sort", &value)) {
            o.sort = value != nullptr ? SortKeyOf(value) : static_cast<uint8_t>(SortAsGiven);
            if (o.sort == SortAsGiven) {
                *problem = "--sort wants name, mtime or size";
                // TakesValue has moved i to a separate value, so "--sort colour" names "colour",
                // while "--sort=colour" names the whole argument.
                if (value != nullptr) *first = i;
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
