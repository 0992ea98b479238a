// The thumbnail index against nsxiv -t, in the same run:
//   1. the cold first page: whole runs of `viewer -t` (a new process, headless) and of
//      `nsxiv -t` (a new process with a fresh, empty thumbnail cache, under a private
//      Xvfb, watched through that cache), each from its start to its full first page of
//      the same number of thumbnails, in turns, medians and their ratio; over 1,000
//      pictures and over the larger folder;
//   2. in a run over the larger folder: Enter to the first page framed (frames and names,
//      before any thumbnail), and to all its thumbnails made and drawn;
//   3. the peak resident memory after paging through all its thumbnails;
//   4. fit against a zoom step on a 2000 x 1500 picture.
//   bench_index [pictures of the larger folder, default 10000]
// Each folder holds 20 different pictures of 640 x 480 under its names (hard links), so the
// disk holds 20 pictures; every name is decoded on its own, by both viewers. Needs the
// viewer next to it (the build directory).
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

#include "bench/whole_run.h"
#include "frontends/testing.h"
#include "load/load.h"
#include "image/video_mode.h"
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

// A private X server for nsxiv, on a display it picks itself; its process and display.
pid_t StartServer(std::string* display) {
    if (system("command -v nsxiv >/dev/null && command -v Xvfb >/dev/null") != 0) return 0;
    int ready[2];
    if (pipe(ready) != 0) return 0;
    pid_t server = fork();
    if (server == 0) {
        close(ready[0]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1), dup2(null, 2);
        std::string fd = std::to_string(ready[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    // The server writes its display number once it accepts clients.
    char number[16] = {};
    ssize_t got = read(ready[0], number, sizeof number - 1);
    close(ready[0]);
    if (got <= 0) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        return 0;
    }
    *display = std::string(":") + std::to_string(atoi(number));
    return server;
}

void StopServer(pid_t server) {
    if (server == 0) return;
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
}

int CountFiles(const fs::path& folder) {
    int count = 0;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(folder, ignored); it != fs::recursive_directory_iterator(); it.increment(ignored))
        count += it->is_regular_file(ignored);
    return count;
}

// nsxiv -t on the folder, started with a fresh, empty cache (its own XDG_CACHE_HOME and
// HOME), in a window that holds columns x rows thumbnails (its cells are 142 pixels square
// at its default size, with its bar below): the milliseconds from its start to the last
// of them written to its cache (it goes on making the others in the background); -1 when
// it did not get there within a minute.
double NsxivFirstPage(const std::string& display, const fs::path& folder, const fs::path& home, int columns, int rows) {
    fs::remove_all(home);
    fs::create_directories(home);
    std::string environment[] = {"DISPLAY=" + display, "XDG_CACHE_HOME=" + home.string(), "HOME=" + home.string(),
                                 "PATH=" + std::string(getenv("PATH"))};
    std::vector<char*> env;
    for (std::string& entry : environment) env.push_back(entry.data());
    env.push_back(nullptr);
    std::string folderName = folder.string();
    std::string geometry = std::to_string(columns * 142 + 10) + "x" + std::to_string(rows * 142 + 32) + "+0+0";
    char* argv[] = {const_cast<char*>("nsxiv"), const_cast<char*>("-t"), const_cast<char*>("-g"), geometry.data(),
                    const_cast<char*>("-q"), folderName.data(), nullptr};
    fs::path cache = home / "nsxiv";
    Clock::time_point start = Clock::now();
    pid_t viewer = 0;
    if (posix_spawnp(&viewer, "nsxiv", nullptr, nullptr, argv, env.data()) != 0) return -1;
    double page = -1;
    while (Milliseconds(start) < 60000) {
        if (CountFiles(cache) >= columns * rows) {
            page = Milliseconds(start);
            break;
        }
        usleep(500);
    }
    kill(viewer, SIGTERM);
    waitpid(viewer, nullptr, 0);
    fs::remove_all(home);
    return page;
}

// The viewer -t on the folder, a new process on the headless front end: the milliseconds
// from its start to its end, which comes with the Esc the empty key script gives at the
// first wait, once the first page is complete.
double ViewerFirstPage(const std::string& viewer, const fs::path& folder) {
    std::vector<std::string> env = {"DOSPC_DISPLAY=headless"};
    for (char** e = environ; *e; ++e)
        if (strncmp(*e, "DOSPC_", 6) != 0) env.emplace_back(*e);
    WholeRun run = RunWhole({viewer, "-t", folder.string()}, env);
    if (run.status != 1) {
        fprintf(stderr, "viewer -t ended with %d\n", run.status);
        exit(1);
    }
    return run.seconds * 1e3;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Whole runs of both from process start to their full first page, in turns, so that the
// machine's load falls on both alike; once each first, not counted (the programs and
// their libraries in memory).
void CompareColdFirstPages(const std::string& display, const fs::path& folder, const fs::path& work, int rounds) {
    int columns = thumbnailIndex.columns, rows = thumbnailIndex.rows;
    std::string viewer = (fs::canonical("/proc/self/exe").parent_path() / "viewer").string();
    std::vector<double> ours, theirs;
    for (int r = -1; r < rounds; ++r) {
        double mine = ViewerFirstPage(viewer, folder);
        double nsxiv = display.empty() ? -1 : NsxivFirstPage(display, folder, work / "nsxiv-home", columns, rows);
        if (r < 0) continue;
        ours.push_back(mine);
        theirs.push_back(nsxiv);
    }
    double mine = Median(ours), nsxiv = Median(theirs);
    printf("   viewer -t, start to its %d thumbnails drawn (its end):  %7.1f ms\n", columns * rows, mine);
    if (display.empty()) {
        printf("   nsxiv -t: not installed (setup.sh --bench installs it)\n");
        return;
    }
    if (nsxiv < 0) {
        printf("   nsxiv -t: did not make its first page\n");
        return;
    }
    printf("   nsxiv -t, start to its %d thumbnails made (empty cache): %7.1f ms\n", columns * rows, nsxiv);
    printf("   ratio viewer / nsxiv: %.2f (%s)\n", mine / nsxiv, mine <= nsxiv ? "at most nsxiv's" : "SLOWER than nsxiv");
}

// A folder of 20 different pictures under `pictures` names (hard links).
void MakeFolder(const fs::path& folder, int pictures) {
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
}

}  // namespace

int main(int argc, char** argv) {
    int pictures = argc > 1 ? atoi(argv[1]) : 10000;
    fs::path work = fs::temp_directory_path() / ("bench_index." + std::to_string(getpid()));
    fs::path folder = work / "pictures", small = work / "thousand";
    MakeFolder(folder, pictures);
    MakeFolder(small, 1000);
    setenv("DOSPC_DISPLAY", "headless", 1);
    unsetenv("DOSPC_KEYS");
    char program[] = "viewer";
    char* platformArgs[] = {program, nullptr};
    PlatformStart(1, platformArgs);
    DosTempName(workFilePath, DosPathMax);
    LayOutIndex(640, 480, 30);   // the page of the VGA's 640 x 480 mode, which the index takes

    // 1. Cold first pages, whole runs beside nsxiv -t.
    std::string display;
    pid_t server = StartServer(&display);
    constexpr int Rounds = 9;
    printf("1. cold first page over 1000 pictures of 640 x 480, whole runs from process start (median of %d)\n", Rounds);
    CompareColdFirstPages(display, small, work, Rounds);
    printf("   the same over %d pictures\n", pictures);
    CompareColdFirstPages(display, folder, work, Rounds);
    StopServer(server);

    // 2. In the run: the first page framed (a key already waits, so no thumbnail is
    // begun), then whole (the script's Esc comes at the first wait, once the page is
    // complete).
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
    int perPage = thumbnailIndex.columns * thumbnailIndex.rows;
    printf("2. Enter in a run over %d pictures (median of 5)\n", pictures);
    printf("   Enter to the first page framed:          %8.1f ms (%s 100 ms)\n", Median(framed), Median(framed) <= 100 ? "within" : "OVER");
    printf("   Enter to its %d thumbnails drawn:        %8.1f ms (%s 500 ms)\n", perPage, Median(whole), Median(whole) <= 500 ? "within" : "OVER");
    printf("   start (listed, first image shown) to the full first page: %6.1f ms\n", Median(fromStart));

    // 3. Paging through every thumbnail, one PgDn a completed page.
    std::string keys;
    for (int page = 0; page * perPage < pictures; ++page) keys += "PgDn ";
    ResetThumbnails();
    QueueKeyScript(keys.c_str());
    Clock::time_point start = Clock::now();
    ShowThumbnailIndex();
    double paging = Milliseconds(start);
    printf("3. paging through all %d thumbnails: %.1f s, %.2f ms a thumbnail; peak resident memory %ld KB (%s 64 MB)\n",
           pictures, paging / 1000, paging / pictures, PeakResidentKb(), PeakResidentKb() < 64 * 1024 ? "under" : "OVER");

    // 4. Fit against a zoom step: the same picture, the same drawing on a cleared screen.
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
    printf("4. 2000 x 1500 in mode %d: fit %.2f ms (level %d), a zoom step %.2f ms; ratio %.2f (%s)\n",
           displayInfo.currentMode, fits[10], viewState.zoomLevel, zooms[10], fits[10] / zooms[10],
           fits[10] <= zooms[10] * 1.1 ? "no more than a step" : "MORE than a step");
    PlatformStop();
    fs::remove_all(work);
    return 0;
}
