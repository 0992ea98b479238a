// All frames of a 100-frame 400 x 300 animation composited through the viewer's load and
// play (the first frame's load, then each frame as it comes due, rows in a memory block,
// mode 19 forced), against in the same run an outside GIF decoder given as a command:
//   bench_animation [repetitions, default 7] [first]
// With `first`, only the first frames are timed (the first alone, and the second after it).
// With BENCH_GIF_PEER set to a program that takes "REPETITIONS FILE" and prints
// "FILE NANOSECONDS FRAMES" (its median time to decode every frame of the file), the
// peer runs in each round after ours (each side's figure of a round its median of 3), and its
// figure and the ratio are printed beside ours. Figures are medians; the ratio is the median of the rounds' own.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "decode/gif_animation.h"
#include "load/load.h"
#include "image/row_store.h"
#include "platform/graph.h"
#include "platform/testing.h"
#include "shell/viewer.h"
#include "tools/gif_encoder.h"

namespace {

// Frames of photo-like pictures: every tenth one the whole screen, the others a third of
// it moving across, every third of those with transparent holes, disposals of all kinds.
// With ownTables each frame brings a table of its own, its ramp turned a little, so that
// the frames hold far more than 256 colours.
gifenc::Animation Subject(bool ownTables = false) {
    gifenc::Animation animation;
    animation.width = 400;
    animation.height = 300;
    animation.bits = 8;
    animation.palette = gifenc::RampPalette(8);
    animation.loops = 0;
    for (int i = 0; i < 100; ++i) {
        bool whole = i % 10 == 0;
        int width = whole ? 400 : 240, height = whole ? 300 : 180;
        gifenc::Image picture = gifenc::PhotoLike(width, height, 8, 1000u + static_cast<uint32_t>(i));
        gifenc::Frame frame;
        frame.left = whole ? 0 : (i * 17) % 160;
        frame.top = whole ? 0 : (i * 11) % 120;
        frame.width = width;
        frame.height = height;
        frame.pixels = picture.pixels;
        frame.disposal = whole ? 1 : i % 4;
        if (ownTables) {
            frame.bits = 8;
            frame.palette = gifenc::RampPalette(8);
            for (size_t c = 1; c < frame.palette.size(); c += 3) frame.palette[c] = static_cast<uint8_t>(frame.palette[c] + 3 * i);
        }
        if (i % 3 == 1) {
            frame.transparent = 255;
            for (size_t p = 0; p < frame.pixels.size(); p += 7) frame.pixels[p] = 255;
        }
        animation.frames.push_back(frame);
    }
    return animation;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void PrepareLoad(const std::string& path, const std::string& work) {
    PlatformResetForTest();
    ReleaseLoad();
    ResetLoadState();
    snprintf(imagePath, sizeof imagePath, "%s", path.c_str());
    snprintf(workFilePath, sizeof workFilePath, "%s", work.c_str());
    _setvideomode(19);
}

// Every frame onto the screen in the store; the number of frames.
int PlayThrough() {
    if (LoadImage(19, 1) != LoadDone) return 0;
    int frames = 1;
    while (static_cast<uint32_t>(frames) < gifAnimation.frameCount && AdvanceGifAnimation()) ++frames;
    return frames;
}

// The first frame's load alone (frames 1), or with the second frame after it (frames 2:
// the colours of frames of more than the display shows are chosen between), median of
// repetitions, in milliseconds.
double FirstFrames(const std::string& path, const std::string& work, int repetitions, int frames) {
    std::vector<double> loads;
    for (int i = 0; i < repetitions; ++i) {
        PrepareLoad(path, work);
        auto start = std::chrono::steady_clock::now();
        if (LoadImage(19, 1) != LoadDone) return -1;
        if (frames == 2 && AdvanceGifAnimation() == 0) return -1;
        loads.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return Median(loads);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
    int repetitions = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    char dirTemplate[] = "/tmp/bench-animation-XXXXXX";
    if (!mkdtemp(dirTemplate)) return 1;
    std::string dir = dirTemplate;
    std::string path = dir + "/animation.gif", work = dir + "/vwrtmp.$$$";
    std::vector<uint8_t> bytes = gifenc::EncodeAnimation(Subject());
    WriteFile(path, bytes);
    printf("100 frames on a 400 x 300 screen, %zu bytes\n", bytes.size());
    std::string tables = dir + "/tables.gif";
    WriteFile(tables, gifenc::EncodeAnimation(Subject(true)));
    printf("%-26s %10.2f ms\n", "first frame, one table", FirstFrames(path, work, 3 * repetitions, 1));
    printf("%-26s %10.2f ms\n", "first frame, table each", FirstFrames(tables, work, 3 * repetitions, 1));
    printf("%-26s %10.2f ms\n", "second frame, table each", FirstFrames(tables, work, 3 * repetitions, 2));
    bool firstOnly = argc > 2 && std::string(argv[2]) == "first";

    PrepareLoad(path, work);
    int frames = firstOnly ? 0 : PlayThrough();
    if (!firstOnly && (frames != 100 || rowStore.memoryBlock == nullptr)) {
        printf("the viewer played %d frames%s\n", frames, rowStore.memoryBlock ? "" : " (rows not in memory)");
        return 1;
    }
    const char* peer = getenv("BENCH_GIF_PEER");
    bool withPeer = peer != nullptr && peer[0] != 0;
    std::vector<double> times, peerTimes, ratios;
    int status = 0;
    for (int i = 0; i < (firstOnly ? 0 : repetitions); ++i) {
        // Our median of 3 plays in a row, as the peer's figure is its median of 3: both
        // run warm, whatever the rest of the round left in the caches.
        std::vector<double> plays;
        for (int k = 0; k < 3; ++k) {
            PrepareLoad(path, work);
            auto start = std::chrono::steady_clock::now();
            PlayThrough();
            plays.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        double viewer = Median(plays);
        times.push_back(viewer);
        if (!withPeer) continue;
        std::string command = std::string(peer) + " 3 '" + path + "'";   // warm, as ours is
        FILE* pipe = popen(command.c_str(), "r");
        char name[4096];
        double ns = 0;
        int peerFrames = 0;
        if (pipe == nullptr || fscanf(pipe, "%4095s %lf %d", name, &ns, &peerFrames) != 3 || peerFrames != 100) {
            status = 1;
        } else {
            peerTimes.push_back(ns / 1e6);
            ratios.push_back(viewer / (ns / 1e6));
        }
        if (pipe != nullptr) pclose(pipe);
    }
    if (!firstOnly) printf("%-10s %10.2f ms\n", "viewer", Median(times));
    if (withPeer && status == 0) {
        printf("%-10s %10.2f ms\n", "peer", Median(peerTimes));
        printf("viewer/peer %.3f\n", Median(ratios));
    } else if (withPeer) {
        printf("the peer gave no figure for all 100 frames\n");
    }
    PlatformResetForTest();
    ReleaseLoad();
    unlink(work.c_str());
    unlink(path.c_str());
    unlink(tables.c_str());
    rmdir(dir.c_str());
    return status;
}
