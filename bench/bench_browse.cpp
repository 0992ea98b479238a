// Browsing many images in one run, against the same images one run each:
//   1. 40 images stepped through with Space in one viewer, against 40 viewers of one image
//      (whole processes, headless): the one run must take at most the 40 together;
//   2. a folder of 10,000 files, 1 in 100 an image: the time to the first picture against
//      a run of that image alone (in this process: the list, the load and the drawing),
//      the time the idle probing then takes to learn the folder's count, and the first
//      picture of the same folder with its images named last;
//   3. the resident memory before and after 1,000 steps through the 40 images;
//   4. a folder of 100,000 files, 1 in 100 an image: whole headless runs to the first
//      picture (then ESC), against a run of that image alone, with their peak resident
//      memory: at most 300 ms and 20 MB more.
//   bench_browse [repeats, default 5]
// Needs the viewer next to it (the build directory) and samples/ in the source tree.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "load/load.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "shell/browse.h"
#include "shell/image_list.h"
#include "shell/viewer.h"
#include "bench/whole_run.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Put16(std::string& out, uint32_t v) { out += char(v & 0xFF); out += char(v >> 8 & 0xFF); }
void Put32(std::string& out, uint32_t v) { Put16(out, v & 0xFFFF); Put16(out, v >> 16); }

// A 640 x 480 bitmap of 8 bits whose pattern depends on the seed.
void WriteBitmap(const std::string& path, int seed) {
    const int width = 640, height = 480;
    std::string out = "BM";
    uint32_t offset = 14 + 40 + 1024;
    Put32(out, offset + width * height);
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, width);
    Put32(out, height);
    Put16(out, 1);
    Put16(out, 8);
    for (uint32_t v : {0u, uint32_t(width * height), 2835u, 2835u, 256u, 0u}) Put32(out, v);
    for (int i = 0; i < 256; ++i) {
        out += char((i * 7 + seed * 31) & 0xFF);
        out += char((i * 3 + seed * 17) & 0xFF);
        out += char((i * 11) & 0xFF);
        out += char(0);
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out += char((x / (seed % 7 + 1) + y * (seed % 5 + 1)) & 0xFF);
    std::ofstream(path, std::ios::binary) << out;
}

// Runs the viewer headless with the arguments and key script; the wall time, and in
// *residentKb (when given) the run's peak resident memory.
double TimeViewer(const std::string& viewer, const std::vector<std::string>& args, const std::string& keys,
                  long* residentKb = nullptr) {
    std::vector<std::string> env = {"DOSPC_DISPLAY=headless", "DOSPC_KEYS=" + keys, "TMPDIR=" + fs::temp_directory_path().string()};
    for (char** e = environ; *e; ++e)
        if (strncmp(*e, "DOSPC_", 6) != 0 && strncmp(*e, "TMPDIR=", 7) != 0) env.emplace_back(*e);
    std::vector<std::string> argv = {viewer};
    argv.insert(argv.end(), args.begin(), args.end());
    WholeRun run = RunWhole(argv, env);
    if (residentKb) *residentKb = run.peakKb;
    if (run.status != 1) {
        fprintf(stderr, "the viewer ended with %d\n", run.status);
        exit(1);
    }
    return run.seconds;
}

long ResidentKb() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return atol(line.c_str() + 6);
    return -1;
}

// The list of the names, in this process, and its first picture; seconds.
double TimeFirstPicture(std::vector<std::string> names) {
    std::vector<char*> argv;
    for (std::string& name : names) argv.push_back(name.data());
    Clock::time_point start = Clock::now();
    ListImages(static_cast<int>(argv.size()), argv.data());
    int16_t status = ShowFirstImage();
    if (status != LoadDone) {
        fprintf(stderr, "no first picture (%s: status %d %s)\n", names[0].c_str(), status, loadReason);
        exit(1);
    }
    return Seconds(start);
}

// A folder of `count` names, an image every 100th (the first at name 50), text
// elsewhere; the path of its first image.
std::string MakeFolder(const fs::path& folder, int count, const fs::path& source) {
    fs::create_directories(folder);
    std::string firstImage;
    for (int i = 0; i < count; ++i) {
        char name[32];
        bool image = i % 100 == 50;
        snprintf(name, sizeof name, count > 10000 ? "file%06d.%s" : "file%05d.%s", i, image ? "gif" : "txt");
        fs::path path = folder / name;
        if (image) {
            fs::copy_file(source / "samples" / "sample.gif", path);
            if (firstImage.empty()) firstImage = path.string();
        } else {
            std::ofstream(path) << "not an image, only some words " << i << "\n";
        }
    }
    return firstImage;
}

}  // namespace

int main(int argc, char** argv) {
    int repeats = argc > 1 ? atoi(argv[1]) : 5;
    if (repeats < 1) repeats = 1;
    std::string viewer = (fs::canonical("/proc/self/exe").parent_path() / "viewer").string();
    fs::path source = fs::path(SOURCE_DIR);
    fs::path work = fs::temp_directory_path() / ("bench_browse." + std::to_string(getpid()));
    fs::create_directories(work / "forty");

    // 40 images of three kinds: 640 x 480 bitmaps reduced to 16 colours, and the two samples.
    std::vector<std::string> forty;
    for (int i = 0; i < 40; ++i) {
        fs::path path = work / "forty" / ("image" + std::to_string(i));
        if (i % 3 == 0) {
            path += ".bmp";
            WriteBitmap(path.string(), i);
        } else {
            path += ".gif";
            fs::copy_file(source / "samples" / (i % 3 == 1 ? "sample.gif" : "sample-640x480-16.gif"), path);
        }
        forty.push_back(path.string());
    }
    std::string spaces;
    for (int i = 1; i < 40; ++i) spaces += "Space ";

    printf("1. 40 images, %d repeats, the median\n", repeats);
    std::vector<double> oneRun, separate;
    for (int r = 0; r < repeats; ++r) {
        oneRun.push_back(TimeViewer(viewer, forty, spaces + "Esc"));
        double total = 0;
        for (const std::string& image : forty) total += TimeViewer(viewer, {image}, "Esc");
        separate.push_back(total);
    }
    double browsed = Median(oneRun), alone = Median(separate);
    printf("   one run, 39 steps:  %8.1f ms (%.2f ms an image)\n", browsed * 1e3, browsed * 1e3 / 40);
    printf("   40 separate runs:   %8.1f ms (%.2f ms an image)\n", alone * 1e3, alone * 1e3 / 40);
    printf("   ratio one / separate: %.3f  (%s)\n", browsed / alone, browsed <= alone ? "at most their total" : "OVER");

    // The folder: 10,000 names, an image every 100th (the first at name 50), text elsewhere.
    fs::path folder = work / "folder";
    std::string firstImage = MakeFolder(folder, 10000, source);
    setenv("DOSPC_DISPLAY", "headless", 1);
    unsetenv("DOSPC_KEYS");
    char program[] = "viewer";
    char* platformArgs[] = {program, nullptr};
    PlatformStart(1, platformArgs);
    DosTempName(workFilePath, DosPathMax);   // the run's one work file, as the viewer takes it

    std::vector<double> folderTimes, aloneTimes, probeTimes;
    for (int r = 0; r < std::max(repeats, 10); ++r) {
        aloneTimes.push_back(TimeFirstPicture({firstImage}));
        folderTimes.push_back(TimeFirstPicture({folder.string()}));
        Clock::time_point start = Clock::now();
        while (ProbeAhead()) {
        }
        probeTimes.push_back(Seconds(start));
        // Headless, the probing's input polls hand out the ESC of a script that has ended.
        uint16_t key = 0;
        while (KeyPeek(&key)) KeyRead();
    }
    double inFolder = Median(folderTimes), byItself = Median(aloneTimes);
    printf("2. a folder of 10,000 files, 100 of them images (first picture, median of %zu)\n", folderTimes.size());
    printf("   the image alone:    %8.2f ms\n", byItself * 1e3);
    printf("   the folder:         %8.2f ms (%d names listed, %d files probed before it)\n", inFolder * 1e3,
           10000, 51);
    printf("   the folder's extra: %8.2f ms  (%s 50 ms)\n", (inFolder - byItself) * 1e3,
           inFolder - byItself <= 0.050 ? "within" : "OVER");
    printf("   then the idle probing of the other 9,949: %.1f ms, and the count is %d\n", Median(probeTimes) * 1e3,
           ImagesInList());

    // The same names with the images last: every text file is probed before the first picture.
    fs::path late = work / "late";
    fs::create_directories(late);
    std::string lateImage;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        bool image = entry.path().extension() == ".gif";
        fs::path path = late / ((image ? "zz-" : "") + name);
        fs::copy_file(entry.path(), path);
        if (image && (lateImage.empty() || path.string() < lateImage)) lateImage = path.string();
    }
    std::vector<double> lateTimes;
    for (int r = 0; r < std::max(repeats, 10); ++r) lateTimes.push_back(TimeFirstPicture({late.string()}));
    printf("   the images last in name order: %.2f ms to the first picture (9,900 files probed before it)\n",
           Median(lateTimes) * 1e3);

    // 1,000 steps through the forty, to the end and back.
    std::vector<char*> names;
    for (std::string& image : forty) names.push_back(image.data());
    ListImages(static_cast<int>(names.size()), names.data());
    ShowFirstImage();
    int16_t direction = 1;
    int stuck = 0;   // steps that showed no other image: none, or the figures mean nothing
    auto step = [&]() {
        if (imageList.shown == (direction > 0 ? 39 : 0)) direction = static_cast<int16_t>(-direction);
        int32_t before = imageList.shown;
        StepImage(direction);
        stuck += imageList.shown == before;
    };
    for (int i = 0; i < 80; ++i) step();   // every image loaded twice: the allocator has settled
    long before = ResidentKb();
    Clock::time_point start = Clock::now();
    for (int i = 0; i < 1000; ++i) step();
    double steps = Seconds(start);
    long after = ResidentKb();
    printf("3. 1,000 steps: resident memory %ld KB before, %ld KB after (%+ld KB); %.2f ms a step%s\n", before,
           after, after - before, steps * 1e3 / 1000, stuck ? " (SOME STEPS SHOWED NOTHING NEW)" : "");
    PlatformStop();

    // 100,000 files, as the 10,000 above: whole runs, the folder against its first image.
    fs::path huge = work / "huge";
    std::string hugeFirst = MakeFolder(huge, 100000, source);
    std::vector<double> hugeTimes, hugeAlone;
    long hugeKb = 0, aloneKb = 0;
    for (int r = 0; r < repeats; ++r) {
        long kb = 0;
        hugeTimes.push_back(TimeViewer(viewer, {huge.string()}, "Esc", &kb));
        hugeKb = std::max(hugeKb, kb);
        hugeAlone.push_back(TimeViewer(viewer, {hugeFirst}, "Esc", &kb));
        aloneKb = std::max(aloneKb, kb);
    }
    double hugeTime = Median(hugeTimes), hugeAloneTime = Median(hugeAlone);
    printf("4. a folder of 100,000 files, 1,000 of them images: whole runs to the first picture, median of %d\n",
           repeats);
    printf("   the image alone:    %8.1f ms, %6ld KB resident at most\n", hugeAloneTime * 1e3, aloneKb);
    printf("   the folder:         %8.1f ms, %6ld KB resident at most\n", hugeTime * 1e3, hugeKb);
    printf("   the folder's extra: %8.1f ms (%s 300 ms), %ld KB (%s 20 MB); ratio %.2f\n",
           (hugeTime - hugeAloneTime) * 1e3, hugeTime - hugeAloneTime <= 0.300 ? "within" : "OVER",
           hugeKb - aloneKb, hugeKb - aloneKb <= 20 * 1024 ? "within" : "OVER", hugeTime / hugeAloneTime);
    fs::remove_all(work);
    return 0;
}
