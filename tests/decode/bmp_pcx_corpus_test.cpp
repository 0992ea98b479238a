// Real PCX files that other projects wrote, loaded through LoadImage in mode 19 (deep
// enough that no colour reduction applies) and compared, pixel by pixel at 6 bits, with
// an independent decoder: Pillow, or netpbm where Pillow has no reader for the layout.
// Files the viewer refuses must be refused with the status listed here. (Bitmaps are
// compared with the browser's decode in bmp_browser_test.cpp.)
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "load/load.h"
#include "image/row_store.h"
#include "platform/graph.h"
#include "shell/viewer.h"
#include "tests/support.h"

namespace {

// Writes, for the n-th file named and each decoder that reads it, n.pillow and n.netpbm:
// "<width> <height>\n", then the 8-bit red, green, blue of every pixel, top row first.
const char* OracleScript = R"(
import io, os, subprocess, sys
from PIL import Image
def netpbm(path):
    tool = 'bmptopnm' if path.lower().endswith('.bmp') else 'pcxtoppm'
    done = subprocess.run([tool, path], capture_output=True)
    if done.returncode != 0 or not done.stdout:
        raise OSError(tool + ' failed')
    return Image.open(io.BytesIO(done.stdout))
out = sys.argv[1]
for n, path in enumerate(sys.argv[2:]):
    for name, reader in (('pillow', Image.open), ('netpbm', netpbm)):
        try:
            image = reader(path)
            image.load()
            rgb = image.convert('RGB')
        except Exception:
            continue
        with open(os.path.join(out, '%d.%s' % (n, name)), 'wb') as f:
            f.write(b'%d %d\n' % (rgb.width, rgb.height))
            f.write(rgb.tobytes())
)";

struct Picture {
    std::string decoder;
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// For each file, the pictures of the decoders that read it.
std::vector<std::vector<Picture>> RunOracles(const std::vector<std::string>& files) {
    std::string dir = ScratchDir();
    std::string script = dir + "/oracle.py";
    std::ofstream(script) << OracleScript;
    std::vector<std::string> args{script, dir};
    args.insert(args.end(), files.begin(), files.end());
    ProcessResult run = RunProgram("/usr/bin/python3", args, {}, 600);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::vector<Picture>> pictures(files.size());
    for (size_t n = 0; n < files.size(); ++n) {
        for (const char* decoder : {"pillow", "netpbm"}) {
            std::ifstream in(dir + "/" + std::to_string(n) + "." + decoder, std::ios::binary);
            if (!in) continue;
            Picture picture;
            picture.decoder = decoder;
            std::string line;
            std::getline(in, line);
            std::istringstream(line) >> picture.width >> picture.height;
            picture.rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            pictures[n].push_back(picture);
        }
    }
    return pictures;
}

// What a file of the corpus must give. Files not listed load (LoadDone) and match one
// of the oracles pixel for pixel at 6 bits.
enum class Outcome {
    Refused,      // the status given, with no comparison
    Recoloured,   // loads; colours differ on purpose, so only the pixels' pattern is
                  // compared: every stored index shows one oracle colour throughout
    Unreadable,   // loads; no oracle reads the file
    Otherwise,    // loads; the oracles read the file in another way, so nothing is compared
};
struct Expected {
    Outcome outcome;
    int16_t status;   // for Refused
    const char* why;
};
Expected Refused(int16_t status, const char* why) { return Expected{Outcome::Refused, status, why}; }
Expected Recoloured(const char* why) { return Expected{Outcome::Recoloured, LoadDone, why}; }
Expected Otherwise(const char* why) { return Expected{Outcome::Otherwise, LoadDone, why}; }

// How the loaded image compares with a picture: "" when equal at 6 bits (or, with
// recoloured, when every index shows one colour), else the first difference.
std::string Compare(const Picture& picture, bool recoloured) {
    if (picture.width != imageInfo.width || picture.height != imageInfo.height) {
        return "size " + std::to_string(imageInfo.width) + " x " + std::to_string(imageInfo.height) + ", " +
               picture.decoder + " " + std::to_string(picture.width) + " x " + std::to_string(picture.height);
    }
    std::map<int, const uint8_t*> colourOfIndex;
    for (int y = 0; y < imageInfo.height; ++y) {
        const uint8_t* row = FetchStoredRow(static_cast<uint16_t>(y));
        for (int x = 0; x < imageInfo.width; ++x) {
            const uint8_t* want = &picture.rgb[3 * (static_cast<size_t>(y) * picture.width + x)];
            const PaletteEntry& have = palette[row[x]];
            bool same;
            if (recoloured) {
                const uint8_t*& seen = colourOfIndex.emplace(row[x], want).first->second;
                same = seen[0] == want[0] && seen[1] == want[1] && seen[2] == want[2];
            } else {
                same = have.red == want[0] >> 2 && have.green == want[1] >> 2 && have.blue == want[2] >> 2;
            }
            if (same) continue;
            char text[160];
            snprintf(text, sizeof text, "%s: pixel (%d, %d) index %d: %d %d %d, %s %d %d %d", picture.decoder.c_str(),
                     x, y, row[x], have.red, have.green, have.blue, picture.decoder.c_str(), want[0] >> 2,
                     want[1] >> 2, want[2] >> 2);
            return text;
        }
    }
    return "";
}

void CheckCorpus(const std::vector<std::string>& files, const std::map<std::string, Expected>& expectations) {
    std::vector<std::vector<Picture>> oracles = RunOracles(files);
    for (size_t n = 0; n < files.size(); ++n) {
        std::string name = std::filesystem::path(files[n]).filename().string();
        SCOPED_TRACE(name);
        auto listed = expectations.find(name);
        Expected expected = listed != expectations.end() ? listed->second : Expected{Outcome::Recoloured, 0, ""};
        bool exact = listed == expectations.end();

        ResetMachine();
        SetImagePaths(files[n], ScratchDir() + "/vwrtmp.$$$");
        _setvideomode(19);
        int16_t status = LoadImage(19, 1);
        if (expected.outcome == Outcome::Refused) {
            EXPECT_STREQ(LoadStatusName(status), LoadStatusName(expected.status)) << expected.why;
            continue;
        }
        if (status != LoadDone) {
            ADD_FAILURE() << "have " << LoadStatusName(status) << ", want LoadDone";
            continue;
        }
        if (expected.outcome == Outcome::Otherwise) continue;
        if (expected.outcome == Outcome::Unreadable) {
            EXPECT_TRUE(oracles[n].empty()) << "listed as unreadable (" << expected.why << ") but an oracle reads it";
            continue;
        }
        if (oracles[n].empty()) {
            ADD_FAILURE() << "no oracle reads this file";
            continue;
        }
        std::vector<std::string> differences;
        bool matched = false;
        for (const Picture& picture : oracles[n]) {
            std::string difference = Compare(picture, !exact);
            if (difference.empty()) matched = true;
            differences.push_back(difference);
        }
        std::string all;
        for (const std::string& d : differences) all += d + "; ";
        EXPECT_TRUE(matched) << all;
        if (!exact) {
            bool anyExact = false;
            for (const Picture& picture : oracles[n]) anyExact = anyExact || Compare(picture, false).empty();
            EXPECT_FALSE(anyExact) << "listed as recoloured (" << expected.why << ") but the colours match";
        }
    }
}

// Expectations by reason, each with the files it applies to.
using ExpectationGroups = std::vector<std::pair<Expected, std::vector<const char*>>>;

std::map<std::string, Expected> ByFile(const ExpectationGroups& groups) {
    std::map<std::string, Expected> byFile;
    for (const auto& [expected, names] : groups) {
        for (const char* name : names) byFile.emplace(name, expected);
    }
    return byFile;
}

TEST(PcxCorpusTest, EveryFileMatchesAnOracleOrIsRefused) {
    std::vector<std::string> files = CorpusFiles("pcx");
    if (files.empty()) GTEST_SKIP() << "no corpus";
    // A GIF file lies in the folder too; the GIF tests read it.
    std::erase_if(files, [](const std::string& path) { return path.ends_with(".gif"); });
    ExpectationGroups groups = {
        {Otherwise("three planes of 8 bits: true colour, compared where the decoder hands its rows over"),
         {"allegro5_mask.pcx", "commons_3plane8bppCompressed.pcx", "sdlimage_sample.pcx"}},
        {Refused(LoadBadFile, "one plane of 24 bits"), {"commons_1plane24bppCompressed.pcx"}},
        {Refused(LoadBadFile, "BytesPerLine of 12 cannot hold 88 pixels of 8 bits"), {"pillow_01r_00.pcx"}},
        {Refused(LoadBadFile, "BytesPerLine of 0"), {"pillow_ossfuzz-4836216264589312.pcx"}},
        {Refused(LoadBadFile, "a multi-page container, no PCX header at its start"), {"twelvemonkeys_input.dcx"}},
        {Otherwise("the data ends 1276 bytes before the last row, which shows as colour 0"), {"twelvemonkeys_GMARBLES.PCX"}},
        {Recoloured("the four colours of a 2-bit file are taken as the header stores them, not scaled to 6 "
                    "bits (netpbm reads CGA files' header as CGA palette settings)"),
         {"commons_1plane2bppCompressed.pcx", "twelvemonkeys_CGA_FSD.PCX", "twelvemonkeys_CGA_TST1.PCX"}},
        {Recoloured("three planes of a version 3 file take the built-in 16 colours"),
         {"twelvemonkeys_animals.pcx"}},
    };
    CheckCorpus(files, ByFile(groups));
}

}  // namespace
