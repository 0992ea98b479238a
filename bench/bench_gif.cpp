// Load time of large GIFs through LoadImage on the headless PC (rows into a memory
// block, mode 19 forced so that no colour reduction applies; the progress rows and the
// per-row reduction step are part of the load), against in the same run giflib's
// DGifSlurp of the same files and a plain memory copy of as many pixel bytes.
//   bench_gif [repetitions, default 7]
// The files are our own encoder's, and files that outside encoders write, made at run
// time: netpbm's pamtogif (a 256-colour photo-like picture, plain and interlaced) and
// ImageMagick (16 and 2 colours); those are left out when the tools are missing.
// The viewer and giflib are timed in interleaved rounds. Each figure is the median of
// the repetitions, in nanoseconds per pixel; the ratios are medians of the rounds' own.
// With BENCH_GIF_PEER set to a program that takes "REPETITIONS FILE" and prints "FILE
// NANOSECONDS FRAMES" (its median time for the file), that peer runs in each round (its median of 3,
// as the viewer's figure of a round is its median of 3) too, on the same file, and its
// figure and ratio are added.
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
#include "image/row_store.h"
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
    const char* command = nullptr;   // a shell command writing the file to %s, or ours
};

// ImageMagick's convert where Debian installs it, else the one the PATH finds.
std::string ImageMagick() { return access("/usr/bin/convert", X_OK) == 0 ? "/usr/bin/convert" : "convert"; }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <class Run>
double TimeNs(Run run) {
    auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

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

// The outside peer's median nanoseconds for the file, 0 when there is none or it failed.
double PeerNs(const std::string& path, int repetitions) {
    const char* peer = getenv("BENCH_GIF_PEER");
    if (peer == nullptr || peer[0] == 0) return 0;
    std::string command = std::string(peer) + " " + std::to_string(repetitions) + " '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return 0;
    char name[4096];
    double ns = 0;
    int frames = 0;
    if (fscanf(pipe, "%4095s %lf %d", name, &ns, &frames) != 3) ns = 0;
    pclose(pipe);
    return ns;
}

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

    // The outside files: a plasma picture (seeded, so the same each run) quantised to
    // 256 colours and written by pamtogif, and 16- and 2-colour pictures that ImageMagick
    // quantises and writes itself.
    const std::string magick = ImageMagick();
    const std::string photo = magick + " -size 2000x2000 -seed 1 plasma:fractal -colors 256 ppm:- 2>/dev/null | pamtogif";
    const std::string plasma256 = photo + " >%s 2>/dev/null";
    const std::string plasma256i = photo + " -interlace >%s 2>/dev/null";
    const std::string plasma16 = magick + " -size 2000x1500 -seed 2 plasma:fractal -colors 16 gif:%s 2>/dev/null";
    const std::string plasma2 = magick + " -size 2000x2000 -seed 3 plasma:fractal -colors 2 gif:%s 2>/dev/null";
    std::vector<Subject> subjects = {
        {"256 colours, photo-like", 2000, 2000, 8, false, ""},
        {"256 colours, interlaced", 2000, 2000, 8, true, ""},
        {"16 colours", 2000, 1500, 4, false, ""},
        {"2 colours", 2000, 2000, 1, false, ""},
        {"pamtogif, 256 colours", 2000, 2000, 8, false, "", plasma256.c_str()},
        {"pamtogif, 256, interlaced", 2000, 2000, 8, true, "", plasma256i.c_str()},
        {"ImageMagick, 16 colours", 2000, 1500, 4, false, "", plasma16.c_str()},
        {"ImageMagick, 2 colours", 2000, 2000, 1, false, "", plasma2.c_str()},
    };
    std::vector<Subject> made;
    for (size_t i = 0; i < subjects.size(); ++i) {
        Subject s = subjects[i];
        s.path = dir + "/" + std::to_string(i) + ".gif";
        if (s.command != nullptr) {
            char command[1024];
            snprintf(command, sizeof command, s.command, s.path.c_str());
            if (system(command) != 0 || !SlurpWithGiflib(s.path)) {
                printf("%-26s not made (are ImageMagick and netpbm installed?)\n", s.name);
                unlink(s.path.c_str());
                continue;
            }
        } else {
            gifenc::Options options;
            options.interlaced = s.interlaced;
            std::vector<uint8_t> bytes = gifenc::Encode(gifenc::PhotoLike(s.width, s.height, s.bits), options);
            FILE* file = fopen(s.path.c_str(), "wb");
            fwrite(bytes.data(), 1, bytes.size(), file);
            fclose(file);
        }
        FILE* file = fopen(s.path.c_str(), "rb");
        fseek(file, 0, SEEK_END);
        long size = ftell(file);
        fclose(file);
        printf("%-26s %4d x %4d, %8ld bytes\n", s.name, s.width, s.height, size);
        made.push_back(s);
    }

    printf("\n%-26s %10s %10s %10s %12s %12s %10s %12s\n", "ns per pixel", "viewer", "giflib", "memcpy",
           "viewer/gif", "viewer/copy", "peer", "viewer/peer");
    int failures = 0;
    for (const Subject& s : made) {
        double pixels = double(s.width) * s.height;
        PrepareLoad(s.path, work);
        int16_t status = LoadThroughViewer();
        if (status != LoadDone || rowStore.memoryBlock == nullptr || imageInfo.width != s.width ||
            imageInfo.height != s.height) {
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
        std::vector<double> viewerTimes, giflibTimes, ratios, peerTimes, peerRatios;
        for (int i = 0; i < repetitions; ++i) {
            // Each side's median of 3 loads in a row, so that both run warm: the rest of
            // the round leaves neither's tables and buffers in the caches.
            double viewer = MedianNs(3, [&] { LoadThroughViewer(); }, [&] { PrepareLoad(s.path, work); }) / pixels;
            double giflib = TimeNs([&] { SlurpWithGiflib(s.path); }) / pixels;
            double peer = PeerNs(s.path, 3) / pixels;
            viewerTimes.push_back(viewer);
            giflibTimes.push_back(giflib);
            ratios.push_back(viewer / giflib);
            if (peer > 0) {
                peerTimes.push_back(peer);
                peerRatios.push_back(viewer / peer);
            }
        }
        double viewer = Median(viewerTimes), giflib = Median(giflibTimes);
        std::vector<uint8_t> from(static_cast<size_t>(pixels), 7), to(static_cast<size_t>(pixels));
        double copy = MedianNs(repetitions, [&] {
                          memcpy(to.data(), from.data(), to.size());
                          asm volatile("" : : "r"(to.data()) : "memory");
                      }) / pixels;
        printf("%-26s %10.2f %10.2f %10.3f %12.3f %12.1f", s.name, viewer, giflib, copy, Median(ratios),
               viewer / copy);
        if (!peerTimes.empty()) printf(" %10.2f %12.3f", Median(peerTimes), Median(peerRatios));
        printf("\n");
    }
    ResetPc();
    unlink(work.c_str());
    for (const Subject& s : made) unlink(s.path.c_str());
    rmdir(dir.c_str());
    return failures == 0 ? 0 : 1;
}
