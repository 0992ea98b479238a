// Load time of 2000 x 2000 bitmaps (1, 4 and 8 bits) and PCX files (one 8-bit plane,
// four 1-bit planes) through LoadImage on the headless PC, the rows going to a memory
// block, against in the same run a plain memory copy of the image's pixel bytes (one
// byte per pixel, 4 MB) and stb_image's decode of the same bitmap files.
//   bench_bmp_pcx [repetitions, default 15] [only the files whose name holds this]
// Each figure is the median of the repetitions. "chosen" lets the load pick the mode
// (mode 18 for these sizes, so 8-bit images are reduced to 16 colours); "mode 19"
// forces the 256-colour mode, in which no reduction applies.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "load/load.h"
#include "image/row_store.h"
#include "platform/graph.h"
#include "platform/testing.h"
#include "shell/viewer.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int Width = 2000;
constexpr int Height = 2000;
// Kept as a double so the ns-per-pixel divisions need no cast; main casts it back to 4,000,000 for
// the copy buffers.
constexpr double Pixels = double(Width) * Height;

// A picture with runs of a few equal pixels and some detail, like a scanned drawing.
uint8_t Picture(int x, int y, int bits) {
    // The mask keeps the low `bits` bits, so every value is a valid palette index. At x = 10, y =
    // 20 the sum is 3 + 4 + 0 + 1 = 8, which gives 8 with 4 bits and 0 with 1 bit.
    int v = x / 3 + y / 5 + ((x * y) >> 11) + ((x ^ y) & 8 ? 1 : 0);
    return static_cast<uint8_t>(v & ((1 << bits) - 1));
}

// Low byte first, as both formats store numbers; bits above 16 are dropped, so Put32 hands over
// the two halves, low one first.
void Put16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

Bytes MakeBmp(int bits) {
    uint32_t entries = 1u << bits;
    // Bitmap rows are padded to a multiple of 4 bytes: with 1 bit, 2031 / 32 = 63 groups make 252
    // bytes, 250 of pixels and 2 of padding. With 4 and 8 bits the rows are 1000 and 2000 bytes
    // and need none.
    uint32_t rowBytes = 4 * ((Width * bits + 31) / 32);
    // 14 bytes of file header, 40 of info header, then 4 bytes per colour; the pixels of an 8-bit
    // file start at 1078.
    uint32_t offset = 54 + 4 * entries;
    Bytes out{'B', 'M'};
    Put32(out, offset + rowBytes * Height);
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, Width);
    Put32(out, Height);
    Put16(out, 1);
    Put16(out, static_cast<uint32_t>(bits));
    // Compression 0 means plain rows, and a colour count of 0 means the full table of 2^bits
    // entries, which is what the next loop writes.
    for (int i = 0; i < 6; ++i) Put32(out, 0);
    // Entries are stored blue, green, red and a zero byte; the products wrap at 256.
    for (uint32_t i = 0; i < entries; ++i) {
        out.push_back(static_cast<uint8_t>(i * 7));
        out.push_back(static_cast<uint8_t>(i * 3));
        out.push_back(static_cast<uint8_t>(255 - i));
        out.push_back(0);
    }
    // A positive height in the header means the bottom row comes first in the file.
    for (int y = Height - 1; y >= 0; --y) {
        Bytes row(rowBytes, 0);
        for (int x = 0; x < Width; ++x) {
            uint8_t v = Picture(x, y, bits);
            int bit = x * bits;
            // The leftmost pixel takes the highest bits. With 4 bits, x = 3 starts at bit 12, so
            // it goes to byte 1 with shift 0, the low half. 1, 4 and 8 divide 8, so no pixel
            // straddles two bytes.
            row[bit / 8] |= static_cast<uint8_t>(v << (8 - bits - bit % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// Run-length coding of one line: 5, 5, 5, 0xC8 becomes C3 05 C1 C8. Called per line, so no run
// crosses into the next line or plane.
void EncodeLine(Bytes& out, const Bytes& line) {
    for (size_t i = 0; i < line.size();) {
        // A run stops at 63 because the count has only the low six bits of its byte; longer runs
        // continue in another pair.
        size_t n = 1;
        while (i + n < line.size() && line[i + n] == line[i] && n < 63) ++n;
        // A lone byte of 0xC0 or more still needs a count of 1 before it, or a reader would take
        // it for a count itself.
        if (n > 1 || line[i] >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | n));
        out.push_back(line[i]);
        i += n;
    }
}

Bytes MakePcx(int planes) {
    int bits = planes == 1 ? 8 : 1;
    // 2000 bytes for the single plane, 250 for each 1-bit plane; both are even, as the format
    // asks.
    uint16_t bytesPerLine = static_cast<uint16_t>(planes == 1 ? Width : (Width + 7) / 8);
    Bytes out(128, 0);
    out[0] = 10;
    out[1] = 5;
    out[2] = 1;
    out[3] = static_cast<uint8_t>(bits);
    // The header holds the last column and row, not the size, and the first ones stay 0: 1999 is
    // stored as CF 07.
    out[8] = static_cast<uint8_t>(Width - 1);
    out[9] = static_cast<uint8_t>((Width - 1) >> 8);
    out[10] = static_cast<uint8_t>(Height - 1);
    out[11] = static_cast<uint8_t>((Height - 1) >> 8);
    for (int i = 0; i < 48; ++i) out[16 + i] = static_cast<uint8_t>(i * 5);
    out[65] = static_cast<uint8_t>(planes);
    out[66] = static_cast<uint8_t>(bytesPerLine);
    out[67] = static_cast<uint8_t>(bytesPerLine >> 8);
    for (int y = 0; y < Height; ++y) {
        // The planes of a row follow one another, plane k holding bit k of each index: a pixel of
        // value 5 sets its bit in planes 0 and 2.
        for (int k = 0; k < planes; ++k) {
            Bytes line(bytesPerLine, 0);
            for (int x = 0; x < Width; ++x) {
                if (planes == 1) {
                    line[x] = Picture(x, y, 8);
                } else if ((Picture(x, y, 4) >> k) & 1) {
                    line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                }
            }
            EncodeLine(out, line);
        }
    }
    // The 256-colour table stands at the very end of the file, 769 bytes with its marker byte 12.
    // The 4-plane picture uses the 16 colours in the header instead.
    if (planes == 1) {
        out.push_back(12);
        for (int i = 0; i < 768; ++i) out.push_back(static_cast<uint8_t>(i));
    }
    return out;
}

// Takes a copy, so the caller's order is kept. It needs at least one value, and an even count
// gives the upper of the middle two: 1, 2, 3, 4 gives 3.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Seconds per call, the median of `repetitions` timed calls after one untimed.
double Time(int repetitions, const std::function<void()>& work) {
    work();
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return Median(times);
}

std::string WriteFile(const std::string& dir, const std::string& name, const Bytes& bytes) {
    std::string path = dir + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr || fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        perror(path.c_str());
        exit(1);
    }
    // Closed before returning, so the buffered bytes are in the file when the timed loads open it.
    fclose(file);
    return path;
}

// One load of the file; exits when it does not end in LoadDone.
void Load(const std::string& path, const std::string& work, int16_t mode) {
    snprintf(imagePath, sizeof imagePath, "%s", path.c_str());
    snprintf(workFilePath, sizeof workFilePath, "%s", work.c_str());
    // Mode 0 leaves the screen mode alone and lets the load choose; any other mode is set first
    // and then forced by the second argument of LoadImage.
    if (mode != 0) _setvideomode(mode);
    int16_t status = LoadImage(mode, mode != 0 ? 1 : 0);
    // A load whose rows did not go to memory would be timing something else, so it ends the run as
    // a failed load does.
    if (status != LoadDone || rowStore.memoryBlock == nullptr) {
        fprintf(stderr, "bench_bmp_pcx: %s gave %s%s\n", path.c_str(), LoadStatusName(status),
                rowStore.memoryBlock == nullptr ? " without a memory block" : "");
        exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int repetitions = argc > 1 ? atoi(argv[1]) : 15;
    // Text that is not a number gives 0 from atoi; at least one repetition is needed for Median.
    if (repetitions < 1) repetitions = 1;
    const char* only = argc > 2 ? argv[2] : "";
    setenv("DOSPC_DISPLAY", "headless", 1);
    PlatformResetForTest();

    // A writable array, since mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/bench-bmp-pcx-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        perror("mkdtemp");
        return 1;
    }
    std::string dir = pattern;
    std::string work = dir + "/vwrtmp.$$$";

    Bytes from(static_cast<size_t>(Pixels), 0x5A), to(static_cast<size_t>(Pixels));
    double copy = Time(repetitions, [&] {
        memcpy(to.data(), from.data(), from.size());
        // Tells the compiler that the copied bytes may be read here, so it cannot drop the memcpy
        // as unused.
        asm volatile("" : : "r"(to.data()) : "memory");
    });
    printf("plain copy of %d x %d bytes: %.3f ns/pixel\n\n", Width, Height, copy * 1e9 / Pixels);
    printf("%-22s %-8s %9s %12s %9s %11s %9s\n", "file", "mode", "MB", "load ns/px", "/copy", "stb ns/px",
           "/stb");

    struct Case { const char* name; std::function<Bytes()> make; bool bmp; };
    std::vector<Case> cases = {
        {"bmp 1 bit", [] { return MakeBmp(1); }, true},
        {"bmp 4 bits", [] { return MakeBmp(4); }, true},
        {"bmp 8 bits", [] { return MakeBmp(8); }, true},
        {"pcx 1 plane of 8 bits", [] { return MakePcx(1); }, false},
        {"pcx 4 planes of 1 bit", [] { return MakePcx(4); }, false},
    };
    int status = 0;
    for (const Case& c : cases) {
        // A plain substring match: "8 bits" picks both the 8-bit bitmap and the one-plane PCX.
        if (strstr(c.name, only) == nullptr) continue;
        Bytes bytes = c.make();
        // Written once, outside the timing; files of a kind share one name, each replacing the one
        // before.
        std::string path = WriteFile(dir, c.bmp ? "image.bmp" : "image.pcx", bytes);
        double stb = 0;
        if (c.bmp) {
            // Measured once per file and set against both modes; opening, decoding and freeing are
            // all inside the timed call.
            stb = Time(repetitions, [&] {
                int w, h, n;
                stbi_uc* pixels = stbi_load(path.c_str(), &w, &h, &n, 0);
                if (pixels == nullptr) {
                    fprintf(stderr, "bench_bmp_pcx: stb_image: %s\n", stbi_failure_reason());
                    exit(1);
                }
                stbi_image_free(pixels);
            });
        }
        for (int16_t mode : {0, 19}) {
            double load = Time(repetitions, [&] { Load(path, work, mode); });
            // The most times the plain copy a load may take: a bitmap load of 4.2 ms against a
            // copy of 0.4 ms is 10.5 and gets the note.
            double goal = c.bmp ? 10 : 40;
            printf("%-22s %-8s %9.2f %12.3f %9.1f", c.name, mode == 0 ? "chosen" : "mode 19", bytes.size() / 1e6,
                   load * 1e9 / Pixels, load / copy);
            if (c.bmp) {
                printf(" %11.3f %9.2f", stb * 1e9 / Pixels, load / stb);
            } else {
                printf(" %11s %9s", "-", "-");
            }
            printf("%s\n", load / copy <= goal ? "" : "   above the goal");
        }
    }
    ReleaseLoad();
    unlink(work.c_str());
    unlink((dir + "/image.bmp").c_str());
    unlink((dir + "/image.pcx").c_str());
    // rmdir removes only an empty directory, so the files go first; unlinking one that a filtered
    // run never made does nothing.
    rmdir(dir.c_str());
    return status;
}
