// Every bitmap of the BMP suite (its g/, q/ and b/ folders, from VIEWER_BMPSUITE_DIR)
// and of the real-file corpus, against Chromium's decode of it put over black: the
// status and reason of each file, and the pixels of each file shown. Paletted images
// are compared through the row store and the palette at 6 bits, in mode 19; true-colour
// images at 8 bits, as the decoder hands their rows over.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "decode/bmp.h"
#include "load/load.h"
#include "image/row_store.h"
#include "image/true_colour.h"
#include "image/video_mode.h"
#include "platform/graph.h"
#include "shell/viewer.h"
#include "tests/decode/true_colour_rows.h"
#include "tests/support.h"
#include "view/view_state.h"

namespace {

// Runs the browser oracle over the files (given as name -> path) and writes, for each
// name it shows, name.rgb: "<width> <height>\n", then red, green, blue of every pixel
// put over black, c x a / 255 rounded, top row first.
const char* OracleScript = R"(
import json, os, subprocess, sys
from PIL import Image
oracle, out, listing = sys.argv[1], sys.argv[2], sys.argv[3]
frames = os.path.join(out, 'frames')
os.makedirs(frames, exist_ok=True)
links = os.path.join(out, 'links')
os.makedirs(links, exist_ok=True)
names = []
for line in open(listing):
    name, path = line.rstrip('\n').split('\t')
    os.symlink(path, os.path.join(links, name))
    names.append(name)
subprocess.run(['/usr/bin/python3', oracle, '--still', frames] + [os.path.join(links, n) for n in names],
               check=True, capture_output=True)
for name in names:
    png = os.path.join(frames, name + '.f000.png')
    if not os.path.exists(png):
        continue
    image = Image.open(png).convert('RGBA')
    data = image.tobytes()
    rgb = bytearray()
    for i in range(0, len(data), 4):
        a = data[i + 3]
        rgb += bytes(((data[i] * a + 127) // 255, (data[i + 1] * a + 127) // 255, (data[i + 2] * a + 127) // 255))
    with open(os.path.join(out, name + '.rgb'), 'wb') as f:
        f.write(b'%d %d\n' % image.size)
        f.write(bytes(rgb))
)";

struct Reference {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// The files to check: "g/pal8.bmp" for the suite's, "corpus/<name>" for the corpus's.
std::map<std::string, std::string> SuiteAndCorpusFiles() {
    std::map<std::string, std::string> files;
    std::string suite = BMPSUITE_DIR;
    for (const char* folder : {"g", "q", "b"}) {
        std::string dir = suite.empty() ? "" : suite + "/" + folder;
        if (dir.empty() || !std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            files[std::string(folder) + "/" + entry.path().filename().string()] = entry.path().string();
    }
    std::string corpus = CorpusPath("bmp");
    if (!corpus.empty()) {
        for (const auto& entry : std::filesystem::directory_iterator(corpus))
            files["corpus/" + entry.path().filename().string()] = entry.path().string();
    }
    return files;
}

std::string OracleName(const std::string& name) {
    std::string flat = name;
    std::replace(flat.begin(), flat.end(), '/', '_');
    return flat;
}

std::map<std::string, Reference> RunBrowser(const std::map<std::string, std::string>& files) {
    std::map<std::string, Reference> references;
    // The oracles lie beside the corpus; VIEWER_ORACLES names another folder of them.
    std::string oracle = std::string(CORPUS_DIR) + "/../oracles/browser_frames.py";
    if (const char* set = getenv("VIEWER_ORACLES")) oracle = std::string(set) + "/browser_frames.py";
    if (!std::filesystem::exists(oracle)) return references;
    std::string dir = ScratchDir();
    std::ofstream(dir + "/oracle.py") << OracleScript;
    {
        std::ofstream listing(dir + "/files.txt");
        for (const auto& [name, path] : files) listing << OracleName(name) << "\t" << path << "\n";
    }
    ProcessResult run =
        RunProgram("/usr/bin/python3", {dir + "/oracle.py", oracle, dir, dir + "/files.txt"}, {}, 600);
    if (run.status != 0) return references;
    for (const auto& [name, path] : files) {
        std::ifstream in(dir + "/" + OracleName(name) + ".rgb", std::ios::binary);
        if (!in) continue;
        Reference reference;
        std::string line;
        std::getline(in, line);
        std::istringstream(line) >> reference.width >> reference.height;
        reference.rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        references[name] = reference;
    }
    return references;
}

// The picture the viewer decodes: 8-bit red, green, blue a pixel, top row first. A
// paletted image's colours are the palette's 6-bit values times 4, compared at 6 bits.
struct Decoded {
    int16_t status = 0;
    std::string reason;
    bool trueColour = false;
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

void StartLoad(const std::string& path) {
    ResetMachine();
    SetImagePaths(path, ScratchDir() + "/vwrtmp.$$$");
    _setvideomode(19);
}

Decoded Decode(const std::string& path) {
    Decoded decoded;
    StartLoad(path);
    decoded.status = LoadImage(19, 1);
    decoded.reason = loadReason;
    decoded.trueColour = IsTrueColourImage() != 0;
    if (decoded.status != LoadDone) return decoded;
    decoded.width = imageInfo.width;
    decoded.height = imageInfo.height;
    decoded.rgb.resize(3 * static_cast<size_t>(decoded.width) * decoded.height);
    if (!decoded.trueColour) {
        for (int y = 0; y < decoded.height; ++y) {
            const uint8_t* row = FetchStoredRow(static_cast<uint16_t>(y));
            for (int x = 0; x < decoded.width; ++x) {
                const PaletteEntry& colour = palette[row[x]];
                uint8_t* out = &decoded.rgb[3 * (static_cast<size_t>(y) * decoded.width + x)];
                out[0] = static_cast<uint8_t>(colour.red << 2);
                out[1] = static_cast<uint8_t>(colour.green << 2);
                out[2] = static_cast<uint8_t>(colour.blue << 2);
            }
        }
        return decoded;
    }
    // True colour: the rows as the decoder hands them over.
    decoded.rgb = HandOverRows(path, FormatBmp).rgb;
    return decoded;
}

// "" when the pictures agree (at 6 bits for a paletted image), else the first difference.
std::string Difference(const Decoded& decoded, const Reference& reference) {
    if (decoded.width != reference.width || decoded.height != reference.height)
        return "size " + std::to_string(decoded.width) + " x " + std::to_string(decoded.height) + ", browser " +
               std::to_string(reference.width) + " x " + std::to_string(reference.height);
    int shift = decoded.trueColour ? 0 : 2;
    for (size_t i = 0; i < decoded.rgb.size(); ++i) {
        if ((decoded.rgb[i] >> shift) == (reference.rgb[i] >> shift)) continue;
        size_t pixel = i / 3;
        char text[160];
        const uint8_t* have = &decoded.rgb[3 * pixel];
        const uint8_t* want = &reference.rgb[3 * pixel];
        snprintf(text, sizeof text, "pixel (%zu, %zu): %d %d %d, browser %d %d %d", pixel % decoded.width,
                 pixel / decoded.width, have[0], have[1], have[2], want[0], want[1], want[2]);
        return text;
    }
    return "";
}

enum class Outcome {
    Shown,       // LoadDone, the browser's picture
    Refused,     // LoadBadFile, a reason holding the words given
    Otherwise,   // LoadDone, the picture differs from the browser's for the reason given
};
struct Expected {
    Outcome outcome;
    const char* words;   // Refused: in the reason; Otherwise: why
};

TEST(BmpBrowserTest, SuiteAndCorpusFilesShowAsTheBrowserShowsThem) {
    std::map<std::string, std::string> files = SuiteAndCorpusFiles();
    if (files.empty()) GTEST_SKIP() << "no BMP suite (VIEWER_BMPSUITE_DIR) and no corpus";
    std::map<std::string, Reference> references = RunBrowser(files);
    if (references.empty()) GTEST_SKIP() << "the browser oracle does not run here";

    // Files the browser shows and the viewer shows alike are not listed. The corpus's
    // copies of suite files ("bmpsuite_b_badrle.bmp") are listed by their suite name.
    const std::map<std::string, Expected> expected = {
        {"b/badbitcount.bmp", {Outcome::Refused, "30000 bits per pixel"}},
        {"b/badheadersize.bmp", {Outcome::Refused, "a header of 66 bytes"}},
        {"b/badplanes.bmp", {Outcome::Refused, "30000 planes"}},
        {"b/badwidth.bmp", {Outcome::Refused, "-127 x 64 pixels"}},
        {"b/reallybig.bmp", {Outcome::Refused, "3000000 x 2000000 pixels"}},
        {"q/pal1huffmsb.bmp", {Outcome::Refused, "OS/2 Huffman coding"}},
        {"q/rgb24jpeg.bmp", {Outcome::Refused, "holding a JPEG image"}},
        {"q/rgb24png.bmp", {Outcome::Refused, "holding a PNG image"}},
        {"q/rgb24rle24.bmp", {Outcome::Refused, "OS/2 RLE24"}},
        {"q/rgba64.bmp", {Outcome::Refused, "64 bits per pixel"}},
        {"x/ba-bm.bmp", {Outcome::Refused, "not a GIF, BMP, PCX, PNG or JPEG image"}},
        {"corpus/libgd_fuzz_truncated.bmp", {Outcome::Refused, "too short for a BMP"}},
        {"corpus/pillow_l2rgb_read.bmp", {Outcome::Refused, "pixel data would start at byte"}},
        {"b/badrle.bmp", {Outcome::Otherwise, "runs that overrun their rows: shown as far as they go"}},
        {"b/badrle4.bmp", {Outcome::Otherwise, "runs that overrun their rows: shown as far as they go"}},
        {"b/shortfile.bmp", {Outcome::Otherwise, "cut short: the browser refuses it, the rows past the end show colour 0"}},
        {"corpus/pillow_mmap_error.bmp",
         {Outcome::Otherwise, "pixel data at offset 54 as the header says, so no colour table; the palette stays"}},
    };

    int shown = 0, refused = 0;
    for (const auto& [name, path] : files) {
        SCOPED_TRACE(name);
        std::string key = name;
        if (key.starts_with("corpus/bmpsuite_") && key.size() > 18) key = key.substr(16, 1) + "/" + key.substr(18);
        Decoded decoded = Decode(path);
        auto listed = expected.find(key);
        Outcome outcome = listed != expected.end() ? listed->second.outcome : Outcome::Shown;
        auto reference = references.find(name);
        if (outcome == Outcome::Refused) {
            EXPECT_STREQ(LoadStatusName(decoded.status), LoadStatusName(LoadBadFile));
            EXPECT_NE(decoded.reason.find(listed->second.words), std::string::npos) << decoded.reason;
            ++refused;
            continue;
        }
        ASSERT_STREQ(LoadStatusName(decoded.status), LoadStatusName(LoadDone)) << decoded.reason;
        if (outcome == Outcome::Otherwise) continue;
        ASSERT_NE(reference, references.end()) << "the browser does not show this file";
        EXPECT_EQ(Difference(decoded, reference->second), "");
        ++shown;
    }
    printf("%d files shown as the browser shows them, %d refused with their reasons\n", shown, refused);
}

}  // namespace
