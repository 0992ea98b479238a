// Every animated GIF of the corpus frame by frame, seen through the DAC's 6 bits, against
// the frames a browser composes (Chromium, through the shared oracles), and beside two
// other decoders' (gif_frames_oracle.py: Pillow's, and ImageMagick's -coalesce). Those
// two fill what no frame has drawn, and what disposal 2 clears, with the background
// colour; browsers leave it transparent, which shows black here: where they differ, the
// browser's frames are the ones to match.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "decode/gif_animation.h"
#include "load/load.h"
#include "image/row_store.h"
#include "platform/graph.h"
#include "tests/decode/blurred_psnr.h"
#include "tests/support.h"

namespace {

struct OracleFrames {
    std::string name;
    int frames = 0, width = 0, height = 0;
    std::vector<uint8_t> pillow, magick;   // frames x height x width x RGB
};

// Chromium's frames of a file (from browser_frames.py) as 6-bit RGB, transparent black;
// a frame of another size (Chromium grows the screen to fit a frame) is left empty.
std::vector<std::vector<uint8_t>> BrowserFrames(const std::string& dir, const std::string& name, int width, int height) {
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0;; ++i) {
        char suffix[24];
        snprintf(suffix, sizeof suffix, ".f%03d.png", i);
        std::string path = dir + "/" + name + suffix;
        if (!std::filesystem::exists(path)) break;
        Picture picture = ReadPng(path);
        std::vector<uint8_t> rgb;
        if (picture.width == width && picture.height == height)
            for (uint32_t pixel : picture.pixels)
                rgb.insert(rgb.end(), {static_cast<uint8_t>(pixel >> 18 & 63), static_cast<uint8_t>(pixel >> 10 & 63),
                                       static_cast<uint8_t>(pixel >> 2 & 63)});
        frames.push_back(rgb);
    }
    return frames;
}

// Runs Chromium over the files into out; false when it is not there.
bool RunBrowserOracle(const std::vector<std::string>& paths, const std::string& out) {
    std::string script = std::string(CORPUS_DIR) + "/../oracles/browser_frames.py";
    if (!std::filesystem::exists(script)) return false;
    std::string command = "/usr/bin/python3 '" + script + "' '" + out + "'";
    for (const std::string& path : paths) command += " '" + path + "'";
    command += " > /dev/null 2>&1";
    return system(command.c_str()) == 0;
}

std::vector<OracleFrames> RunOracle(const std::string& dir, const std::string& out) {
    std::string command = "/usr/bin/python3 " + std::string(SOURCE_DIR) + "/tests/decode/gif_frames_oracle.py " + out;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".gif") command += " '" + entry.path().string() + "'";
    std::vector<OracleFrames> files;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return files;
    char line[1024];
    while (fgets(line, sizeof line, pipe) != nullptr) {
        std::istringstream fields(line);
        std::string name, oracle;
        OracleFrames o;
        fields >> name >> oracle >> o.frames >> o.width >> o.height;
        if (files.empty() || files.back().name != name) {
            o.name = name;
            files.push_back(o);
        }
        std::vector<uint8_t> bytes = ReadWholeFile(out + "/" + name + "." + oracle + ".rgb");
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(b >> 2);
        (oracle == "pillow" ? files.back().pillow : files.back().magick) = bytes;
    }
    pclose(pipe);
    return files;
}

// The screen now, as 6-bit RGB through the palette the load programmed.
std::vector<uint8_t> ScreenColours() {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < imageInfo.height; ++y) {
        const uint8_t* row = FetchStoredRow(static_cast<uint16_t>(y));
        for (int x = 0; x < imageInfo.width; ++x) {
            const PaletteEntry& c = palette[row[x]];
            rgb.insert(rgb.end(), {c.red, c.green, c.blue});
        }
    }
    return rgb;
}

// Where a frame first differs from an oracle's, for the failure message.
std::string FirstDifference(const std::vector<uint8_t>& oracle, size_t frame, const std::vector<uint8_t>& ours, int width) {
    size_t base = frame * ours.size();
    if (oracle.size() < base + ours.size()) return "no such frame";
    for (size_t i = 0; i < ours.size(); i += 3) {
        if (std::equal(ours.begin() + static_cast<long>(i), ours.begin() + static_cast<long>(i + 3),
                       oracle.begin() + static_cast<long>(base + i)))
            continue;
        char text[160];
        snprintf(text, sizeof text, "at %zu,%zu ours %d,%d,%d, theirs %d,%d,%d", i / 3 % static_cast<size_t>(width),
                 i / 3 / static_cast<size_t>(width), ours[i], ours[i + 1], ours[i + 2], oracle[base + i],
                 oracle[base + i + 1], oracle[base + i + 2]);
        return text;
    }
    return "none";
}

bool SameFrame(const std::vector<uint8_t>& oracle, size_t frame, const std::vector<uint8_t>& ours) {
    size_t size = ours.size();
    if (oracle.size() < (frame + 1) * size) return false;
    return std::equal(ours.begin(), ours.end(), oracle.begin() + static_cast<long>(frame * size));
}

class GifAnimationCorpusTest : public MachineTest {};

TEST_F(GifAnimationCorpusTest, EveryFrameMatchesTheBrowsers) {
    std::string dir = CorpusPath("gif");
    if (dir.empty()) GTEST_SKIP() << "no corpus";
    std::string out = ScratchDir();
    std::vector<OracleFrames> files = RunOracle(dir, out);
    if (files.empty()) GTEST_SKIP() << "the oracle gave nothing (are python3-pil and ImageMagick installed?)";
    std::string browserDir = ScratchDir() + "/browser";
    std::filesystem::create_directories(browserDir);
    std::vector<std::string> paths;
    for (const OracleFrames& o : files) paths.push_back(dir + "/" + o.name);
    if (!RunBrowserOracle(paths, browserDir)) GTEST_SKIP() << "no browser to compose the reference frames";
    int exact = 0, approximate = 0, compared = 0, pillowWrong = 0, magickWrong = 0, grown = 0;
    for (const OracleFrames& o : files) {
        SCOPED_TRACE(o.name);
        ResetMachine();
        SetImagePaths(dir + "/" + o.name, out + "/vwrtmp.$$$");
        _setvideomode(19);
        int16_t status = LoadImage(19, 1);
        if (status == LoadBadFile) continue;   // a screen this viewer cannot show
        ASSERT_EQ(status, LoadDone) << LoadStatusName(status);
        std::vector<std::vector<uint8_t>> browser = BrowserFrames(browserDir, o.name, o.width, o.height);
        if (gifAnimation.frameCount <= 1) {   // Pillow reads on into a second file pasted behind the trailer
            EXPECT_LE(browser.size(), 1u);
            continue;
        }
        ASSERT_EQ(imageInfo.width, o.width);
        ASSERT_EQ(imageInfo.height, o.height);
        // More than 256 colours are chosen, not exact: those files are measured by their
        // blurred PSNR against the browser's frames.
        bool exactColours = gifAnimation.manyColours == 0;
        exactColours ? ++exact : ++approximate;
        // The loop count as the browser repeats: 0 plays once, -1 for ever, n repeats n times.
        std::vector<uint8_t> json = ReadWholeFile(browserDir + "/" + o.name + ".json");
        std::string text(json.begin(), json.end());
        size_t at = text.find("\"repetition\": ");
        if (at != std::string::npos) {
            long repetition = strtol(text.c_str() + at + 14, nullptr, 10);
            long ours = gifAnimation.loopCount < 0 ? 0 : gifAnimation.loopCount == 0 ? -1 : gifAnimation.loopCount;
            EXPECT_EQ(ours, repetition) << "loop count";
        }
        // Each frame's delay as the browser times it, 0 and 10 ms shown for 100.
        std::vector<long> durations;
        size_t list = text.find("\"durations_us\": [");
        for (const char* p = list == std::string::npos ? "" : text.c_str() + list + 17; *p && *p != ']';) {
            char* end = nullptr;
            long us = strtol(p, &end, 10);
            if (end == p) break;
            durations.push_back(us);
            p = end;
            while (*p == ',' || *p == ' ') ++p;
        }
        int wrong = 0, pillowOff = 0, magickOff = 0;
        double worst = 99.0;   // the lowest blurred PSNR of a frame of chosen colours
        for (size_t frame = 0; frame < browser.size() && frame < static_cast<size_t>(o.frames); ++frame) {
            if (frame > 0 && AdvanceGifAnimation() == 0) break;   // a damaged end: the last frame stays
            if (browser[frame].empty()) {
                ++grown;
                continue;
            }
            if (frame < durations.size()) {
                long want = durations[frame] <= 10000 ? 100 : durations[frame] / 1000;
                EXPECT_EQ(gifAnimation.current.delay, want) << "delay of frame " << frame;
            }
            std::vector<uint8_t> ours = ScreenColours();
            ++compared;
            if (!SameFrame(o.pillow, frame, browser[frame])) ++pillowOff;
            if (!SameFrame(o.magick, frame, browser[frame])) ++magickOff;
            if (!exactColours) worst = std::min(worst, BlurredPsnr(browser[frame], ours, o.width, o.height));
            if (exactColours && ours != browser[frame] && wrong++ < 3)
                ADD_FAILURE() << "frame " << frame << " differs from the browser's: "
                              << FirstDifference(browser[frame], 0, ours, o.width) << "; Pillow's "
                              << FirstDifference(o.pillow, frame, ours, o.width) << "; ImageMagick's "
                              << FirstDifference(o.magick, frame, ours, o.width);
        }
        if (!exactColours) printf("%s: chosen colours, %.1f dB blurred PSNR at the worst frame\n", o.name.c_str(), worst);
        // The worst frame of chosen colours in the corpus (of pillow_iss634.gif) is at 43 dB;
        // none may fall more than 1 dB below that.
        EXPECT_GE(worst, 42.0) << "blurred PSNR of the worst frame";
        if (pillowOff || magickOff)
            printf("%s: the browser's frames differ from Pillow's in %d, from ImageMagick's in %d\n", o.name.c_str(),
                   pillowOff, magickOff);
        pillowWrong += pillowOff != 0;
        magickWrong += magickOff != 0;
    }
    printf("%d animations exact, %d with chosen colours; %d frames compared, %d the browser grew; the browser differs "
           "from Pillow in %d files, from ImageMagick in %d\n",
           exact, approximate, compared, grown, pillowWrong, magickWrong);
    EXPECT_GE(exact, 20);
}

}  // namespace
