// A folder of 100,000 files whose names are 200 bytes long, 1 in 100 an image: whole
// headless runs of the viewer to its first picture (then ESC), beside `ls -v` of the same
// folder, with both peak resident memories. The viewer must peak at most 1.1 times as
// high as `ls -v` and reach its first picture before `ls -v` has listed the folder.
//   bench_large_folder [repeats, default 5]
// Needs the viewer next to it (the build directory), samples/ in the source tree and
// `ls` on the PATH. The folder is made in the temporary directory and removed after.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/whole_run.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int FileCount = 100000;
constexpr size_t NameBytes = 200;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A whole run of the program (looked up on the PATH), which must end with `status`.
WholeRun Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, int status) {
    std::vector<std::string> env = extraEnv;
    for (char** e = environ; *e; ++e)
        if (strncmp(*e, "DOSPC_", 6) != 0) env.emplace_back(*e);
    WholeRun run = RunWhole(args, env);
    if (run.status != status) {
        fprintf(stderr, "%s ended with %d\n", args[0].c_str(), run.status);
        exit(1);
    }
    return run;
}

// FileCount names of NameBytes bytes each: a number and padding (the number first, or
// last behind a stem all names share, which every comparison of the sort reads through),
// and ".gif" for every 100th (a copy of the sample, the first at name 50) or ".txt" (a
// line of text) for the rest.
void MakeFolder(const fs::path& folder, const fs::path& sample, bool numberLast) {
    fs::create_directories(folder);
    std::ifstream in(sample, std::ios::binary);
    std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (int i = 0; i < FileCount; ++i) {
        bool isImage = i % 100 == 50;
        char number[16];
        snprintf(number, sizeof number, numberLast ? "-%06d" : "%06d-", i);
        std::string padding(NameBytes - strlen(number) - 4, 'n');
        std::string name = numberLast ? padding + number : number + padding;
        name += isImage ? ".gif" : ".txt";
        std::ofstream out(folder / name, std::ios::binary);
        if (isImage) out << image;
        else out << "not an image, only some words " << i << "\n";
    }
}

// The viewer and ls -v in turns on the folder; the verdicts.
void Compare(const std::string& viewer, const fs::path& folder, int repeats, const char* shape) {
    std::vector<std::string> viewerEnv = {"DOSPC_DISPLAY=headless", "DOSPC_KEYS=Esc"};
    // Once each first, so that both find the folder in the page cache.
    Spawn({"ls", "-v", folder.string()}, {}, 0);
    Spawn({viewer, folder.string()}, viewerEnv, 1);
    std::vector<double> lsTimes, viewerTimes;
    long lsKb = 0, viewerKb = 0;
    for (int r = 0; r < repeats; ++r) {
        WholeRun ls = Spawn({"ls", "-v", folder.string()}, {}, 0);
        WholeRun shown = Spawn({viewer, folder.string()}, viewerEnv, 1);
        lsTimes.push_back(ls.seconds);
        viewerTimes.push_back(shown.seconds);
        lsKb = std::max(lsKb, ls.peakKb);
        viewerKb = std::max(viewerKb, shown.peakKb);
    }
    double lsTime = Median(lsTimes), viewerTime = Median(viewerTimes);
    double memoryRatio = static_cast<double>(viewerKb) / static_cast<double>(lsKb);
    printf("%s:\n", shape);
    printf("   ls -v:                       %7.1f ms, %6.1f MB resident at most\n", lsTime * 1e3, lsKb / 1024.0);
    printf("   viewer to its first picture: %7.1f ms, %6.1f MB resident at most\n", viewerTime * 1e3,
           viewerKb / 1024.0);
    printf("   memory viewer / ls -v: %.2f (%s 1.10); time viewer / ls -v: %.2f (%s)\n", memoryRatio,
           memoryRatio <= 1.10 ? "within" : "OVER", viewerTime / lsTime, viewerTime < lsTime ? "under" : "OVER");
}

}  // namespace

int main(int argc, char** argv) {
    int repeats = argc > 1 ? atoi(argv[1]) : 5;
    if (repeats < 1) repeats = 1;
    std::string viewer = (fs::canonical("/proc/self/exe").parent_path() / "viewer").string();
    fs::path work = fs::temp_directory_path() / ("bench_large_folder." + std::to_string(getpid()));
    printf("Folders of %d files, names of %zu bytes, 1 in 100 an image: whole runs, median of %d, highest peak\n",
           FileCount, NameBytes, repeats);
    for (bool numberLast : {false, true}) {
        fs::path folder = work / (numberLast ? "stem" : "numbered");
        MakeFolder(folder, fs::path(SOURCE_DIR) / "samples" / "sample.gif", numberLast);
        Compare(viewer, folder, repeats, numberLast ? "the number last, behind a stem all share" : "the number first");
        fs::remove_all(folder);
    }
    fs::remove_all(work);
    return 0;
}
