// Load time of large GIFs through LoadImage on the headless PC (rows into a memory
// block, mode 19 forced so that no colour reduction applies; the progress rows and the
// per-row reduction step are part of the load), against in the same run giflib's
// DGifSlurp of the same files and a plain memory copy of as many pixel bytes.
//   bench_gif [repetitions, default 7]
// Each figure is the median of the repetitions, in nanoseconds per pixel.
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "decode/gif.h"
#include "load/load.h"
#include "load/row_store.h"
#include "platform/graph.h"
#include "platform/testing.h"
#include "shell/viewer.h"
#include "tools/gif_encoder.h"

namespace {

struct Subject {
    const char* name;
    int width, height, bits;
    bool interlaced;
    std::string path;
};

double MedianNs(int repetitions, const std::function<void()>& run,
                const std::function<void()>& setup = [] {}) {
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        setup();
        auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void ResetPc() {
    PlatformResetForTest();
    ReleaseLoad();
    ResetLoadState();
}

// The machine reset is not timed: LoadImage itself releases and resets the load.
void PrepareLoad(const std::string& path, const std::string& work) {
    ResetPc();
    snprintf(imagePath, sizeof imagePath, "%s", path.c_str());
    snprintf(workFilePath, sizeof workFilePath, "%s", work.c_str());
    _setvideomode(19);
}

int16_t LoadThroughViewer() { return LoadImage(19, 1); }

int SlurpWithGiflib(const std::string& path) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return 0;
    int ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1;
    DGifCloseFile(gif, &error);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    int repetitions = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    char dirTemplate[] = "/tmp/bench-gif-XXXXXX";
    if (!mkdtemp(dirTemplate)) return 1;
    std::string dir = dirTemplate;
    std::string work = dir + "/vwrtmp.$$$";

    std::vector<Subject> subjects = {
        {"256 colours, photo-like", 2000, 2000, 8, false, ""},
        {"256 colours, interlaced", 2000, 2000, 8, true, ""},
        {"16 colours", 2000, 1500, 4, false, ""},
        {"2 colours", 2000, 2000, 1, false, ""},
    };
    for (Subject& s : subjects) {
        gifenc::Options options;
        options.interlaced = s.interlaced;
        std::vector<uint8_t> bytes = gifenc::Encode(gifenc::PhotoLike(s.width, s.height, s.bits), options);
        s.path = dir + "/" + std::to_string(s.bits) + (s.interlaced ? "i" : "") + ".gif";
        FILE* file = fopen(s.path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
        printf("%-26s %4d x %4d, %8zu bytes\n", s.name, s.width, s.height, bytes.size());
    }

    printf("\n%-26s %10s %10s %10s %12s %12s\n", "ns per pixel", "viewer", "giflib", "memcpy",
           "viewer/gif", "viewer/copy");
    int failures = 0;
    for (const Subject& s : subjects) {
        double pixels = double(s.width) * s.height;
        PrepareLoad(s.path, work);
        int16_t status = LoadThroughViewer();
        if (status != LoadDone || rowStore.memoryBlock == nullptr) {
            printf("%-26s load gave %s%s\n", s.name, LoadStatusName(status),
                   rowStore.memoryBlock ? "" : " (rows not in memory)");
            ++failures;
            continue;
        }
        if (!SlurpWithGiflib(s.path)) {
            printf("%-26s giflib refused the file\n", s.name);
            ++failures;
            continue;
        }
        double viewer = MedianNs(repetitions, [&] { LoadThroughViewer(); }, [&] { PrepareLoad(s.path, work); }) / pixels;
        double giflib = MedianNs(repetitions, [&] { SlurpWithGiflib(s.path); }) / pixels;
        std::vector<uint8_t> from(static_cast<size_t>(pixels), 7), to(static_cast<size_t>(pixels));
        double copy = MedianNs(repetitions, [&] {
                          memcpy(to.data(), from.data(), to.size());
                          asm volatile("" : : "r"(to.data()) : "memory");
                      }) / pixels;
        printf("%-26s %10.2f %10.2f %10.3f %12.2f %12.1f\n", s.name, viewer, giflib, copy, viewer / giflib,
               viewer / copy);
    }
    ResetPc();
    unlink(work.c_str());
    for (const Subject& s : subjects) unlink(s.path.c_str());
    rmdir(dir.c_str());
    return failures == 0 ? 0 : 1;
}
