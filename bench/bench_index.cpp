// The thumbnail index over a folder of 10,000 pictures of 640 x 480, against nsxiv -t on
// the same folder in the same run:
//   1. Enter to the first page framed (frames and names, before any thumbnail), and to
//      all its thumbnails made and drawn; from the start of the run (the folder listed,
//      the first image shown) to the full first page, beside nsxiv's start to its first
//      page of thumbnails (watched through its thumbnail cache, under Xvfb);
//   2. the peak resident memory after paging through all 10,000 thumbnails;
//   3. fit against a zoom step on a 2000 x 1500 picture.
//   bench_index [pictures, default 10000]
// The folder holds 20 different pictures under 10,000 names (hard links), so the disk
// holds 20 pictures; every name is decoded on its own, by both viewers.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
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

#include "frontends/testing.h"
#include "load/load.h"
#include "load/video_mode.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/graph.h"
#include "platform/platform.h"
#include "shell/browse.h"
#include "shell/commands.h"
#include "view/fit.h"
#include "shell/image_list.h"
#include "index/thumbnail_index.h"
#include "index/thumbnails.h"
#include "shell/viewer.h"
#include "view/view_state.h"
#include "view/zoom_turn.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Milliseconds(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// An uncompressed 8-bit Windows bitmap of w x h whose colours and stripes depend on seed.
std::vector<uint8_t> Picture8(int w, int h, int seed) {
    std::vector<uint8_t> file;
    auto le = [&file](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) file.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    uint32_t rowBytes = static_cast<uint32_t>((w + 3) & ~3);
    uint32_t dataAt = 14 + 40 + 256 * 4;
    file.push_back('B');
    file.push_back('M');
    le(dataAt + rowBytes * static_cast<uint32_t>(h), 4);
    le(0, 4);
    le(dataAt, 4);
    le(40, 4), le(static_cast<uint32_t>(w), 4), le(static_cast<uint32_t>(h), 4), le(1, 2), le(8, 2);
    le(0, 4), le(rowBytes * static_cast<uint32_t>(h), 4), le(2835, 4), le(2835, 4), le(256, 4), le(0, 4);
    for (int i = 0; i < 256; ++i) le(static_cast<uint32_t>(((i * 5 + seed * 40) & 0xFF) | ((i * 9 + seed) & 0xFF) << 8 | (255 - i) << 16), 4);
    for (int y = 0; y < h; ++y)
        for (uint32_t x = 0; x < rowBytes; ++x) file.push_back(static_cast<uint8_t>((x * (seed % 3 + 1) / 4 + y / (seed % 4 + 1)) & 0xFF));
    return file;
}

long PeakResidentKb() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// nsxiv -t on the folder in a 640 x 480 window of a private X server: the milliseconds
// from its start to the page-th thumbnail written to its cache (it goes on making the
// others in the background), and to all of them (*all); -1 without nsxiv.
double NsxivFirstPage(const fs::path& folder, const fs::path& work, int page, double* all) {
    if (system("command -v nsxiv >/dev/null && command -v Xvfb >/dev/null") != 0) return -1;
    const char* display = ":97";
    pid_t server = fork();
    if (server == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1), dup2(null, 2);
        execlp("Xvfb", "Xvfb", display, "-screen", "0", "640x480x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    usleep(700000);   // the server up before the clock starts
    fs::path cache = work / "cache";
    fs::create_directories(cache);
    std::string environment[] = {std::string("DISPLAY=") + display, "XDG_CACHE_HOME=" + cache.string(),
                                 "HOME=" + work.string(), "PATH=" + std::string(getenv("PATH"))};
    std::vector<char*> env;
    for (std::string& entry : environment) env.push_back(entry.data());
    env.push_back(nullptr);
    std::string folderName = folder.string();
    char* argv[] = {const_cast<char*>("nsxiv"), const_cast<char*>("-t"), const_cast<char*>("-g"),
                    const_cast<char*>("640x480"), const_cast<char*>("-q"), folderName.data(), nullptr};
    Clock::time_point start = Clock::now();
    pid_t viewer = 0;
    posix_spawnp(&viewer, "nsxiv", nullptr, nullptr, argv, env.data());
    int count = 0;
    double last = -1, pageDone = -1;
    Clock::time_point changed = Clock::now();
    while (Milliseconds(changed) < 2000 && Milliseconds(start) < 60000) {
        int now = 0;
        std::error_code ignored;
        for (auto it = fs::recursive_directory_iterator(cache, ignored); it != fs::recursive_directory_iterator(); it.increment(ignored))
            now += it->is_regular_file(ignored);
        if (now != count) {
            count = now;
            last = Milliseconds(start);
            if (pageDone < 0 && count >= page) pageDone = last;
            changed = Clock::now();
        }
        usleep(2000);
    }
    kill(viewer, SIGTERM);
    waitpid(viewer, nullptr, 0);
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    *all = last;
    return pageDone;
}

}  // namespace

int main(int argc, char** argv) {
    int pictures = argc > 1 ? atoi(argv[1]) : 10000;
    fs::path work = fs::temp_directory_path() / ("bench_index." + std::to_string(getpid()));
    fs::path folder = work / "pictures";
    fs::create_directories(folder);
    for (int i = 0; i < pictures; ++i) {
        char name[32];
        snprintf(name, sizeof name, "picture%05d.bmp", i);
        if (i < 20) {
            std::vector<uint8_t> bytes = Picture8(640, 480, i);
            std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                static_cast<std::streamsize>(bytes.size()));
        } else {
            char first[32];
            snprintf(first, sizeof first, "picture%05d.bmp", i % 20);
            fs::create_hard_link(folder / first, folder / name);
        }
    }
    setenv("DOSPC_DISPLAY", "headless", 1);
    unsetenv("DOSPC_KEYS");
    char program[] = "viewer";
    char* platformArgs[] = {program, nullptr};
    PlatformStart(1, platformArgs);
    DosTempName(workFilePath, DosPathMax);

    // 1. The first page: framed (a key already waits, so no thumbnail is begun), then whole
    // (the script's Esc comes at the first wait, once the page is complete).
    std::vector<double> framed, whole, fromStart;
    std::string folderName = folder.string();
    for (int r = 0; r < 5; ++r) {
        char* names[] = {folderName.data()};
        Clock::time_point start = Clock::now();
        ListImages(1, names);
        ShowFirstImage();
        double shown = Milliseconds(start);
        ResetThumbnails();
        KeyboardPush(0x011B);
        Clock::time_point enter = Clock::now();
        ShowThumbnailIndex();
        framed.push_back(Milliseconds(enter));
        ResetThumbnails();
        QueueKeyScript("");
        enter = Clock::now();
        ShowThumbnailIndex();
        double page = Milliseconds(enter);
        whole.push_back(page);
        fromStart.push_back(shown + page);
    }
    std::sort(framed.begin(), framed.end());
    std::sort(whole.begin(), whole.end());
    std::sort(fromStart.begin(), fromStart.end());
    int perPage = thumbnailIndex.columns * thumbnailIndex.rows;
    printf("1. index of %d pictures of 640 x 480 (median of 5)\n", pictures);
    printf("   Enter to the first page framed:          %8.1f ms (%s 100 ms)\n", framed[2], framed[2] <= 100 ? "within" : "OVER");
    printf("   Enter to its %d thumbnails drawn:        %8.1f ms (%s 500 ms)\n", perPage, whole[2], whole[2] <= 500 ? "within" : "OVER");
    printf("   start to the full first page:            %8.1f ms\n", fromStart[2]);
    // nsxiv's own times vary from run to run: the median of three, each with a cold cache.
    std::vector<double> nsxivTimes, nsxivAlls;
    for (int r = 0; r < 3; ++r) {
        double all = 0;
        fs::remove_all(work / "cache");
        nsxivTimes.push_back(NsxivFirstPage(folder, work, perPage, &all));
        nsxivAlls.push_back(all);
    }
    std::sort(nsxivTimes.begin(), nsxivTimes.end());
    std::sort(nsxivAlls.begin(), nsxivAlls.end());
    double nsxiv = nsxivTimes[1], nsxivAll = nsxivAlls[1];
    if (nsxiv < 0) {
        printf("   nsxiv -t: not installed (setup.sh --bench installs it)\n");
    } else {
        printf("   nsxiv -t, start to %d thumbnails made:    %8.1f ms (a cold cache; all %d after %.0f ms)\n", perPage,
               nsxiv, pictures, nsxivAll);
        printf("   ratio ours / nsxiv (start to full page):  %8.2f (%s)\n", fromStart[2] / nsxiv,
               fromStart[2] <= nsxiv ? "at most nsxiv's" : "SLOWER than nsxiv");
    }

    // 2. Paging through every thumbnail, one PgDn a completed page.
    std::string keys;
    for (int page = 0; page * perPage < pictures; ++page) keys += "PgDn ";
    ResetThumbnails();
    QueueKeyScript(keys.c_str());
    Clock::time_point start = Clock::now();
    ShowThumbnailIndex();
    double paging = Milliseconds(start);
    printf("2. paging through all %d thumbnails: %.1f s, %.2f ms a thumbnail; peak resident memory %ld KB (%s 64 MB)\n",
           pictures, paging / 1000, paging / pictures, PeakResidentKb(), PeakResidentKb() < 64 * 1024 ? "under" : "OVER");

    // 3. Fit against a zoom step: the same picture, the same drawing on a cleared screen.
    fs::path big = work / "big.bmp";
    {
        std::vector<uint8_t> bytes = Picture8(2000, 1500, 3);
        std::ofstream(big, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::string bigName = big.string();
    char* bigNames[] = {bigName.data()};
    ListImages(1, bigNames);
    ShowFirstImage();
    std::vector<double> fits, zooms;
    for (int r = 0; r < 21; ++r) {
        // The step that arrives at the level fit chooses here (-4), from the one before.
        StartView(1);
        ZoomOut();
        Clock::time_point t = Clock::now();
        ZoomOut();
        zooms.push_back(Milliseconds(t));
        StartView(1);
        t = Clock::now();
        FitToScreen();
        fits.push_back(Milliseconds(t));
    }
    std::sort(fits.begin(), fits.end());
    std::sort(zooms.begin(), zooms.end());
    printf("3. 2000 x 1500 in mode %d: fit %.2f ms (level %d), a zoom step %.2f ms; ratio %.2f (%s)\n",
           displayInfo.currentMode, fits[10], viewState.zoomLevel, zooms[10], fits[10] / zooms[10],
           fits[10] <= zooms[10] * 1.1 ? "no more than a step" : "MORE than a step");
    PlatformStop();
    fs::remove_all(work);
    return 0;
}
