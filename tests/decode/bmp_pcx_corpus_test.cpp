// Real bitmaps and PCX files that other projects wrote, loaded through LoadImage in
// mode 19 (deep enough that no colour reduction applies) and compared, pixel by pixel
// at 6 bits, with an independent decoder: Pillow, or netpbm where Pillow has no reader
// for the layout. Files the viewer refuses must be refused with the status listed here.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "load/load.h"
#include "load/row_store.h"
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

std::vector<std::string> CorpusFiles(const std::string& folder) {
    std::vector<std::string> files;
    std::string root = CorpusPath(folder);
    if (root.empty()) return files;
    for (const auto& entry : std::filesystem::directory_iterator(root)) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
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
Expected Unreadable(const char* why) { return Expected{Outcome::Unreadable, LoadDone, why}; }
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

TEST(BmpCorpusTest, EveryFileMatchesAnOracleOrIsRefused) {
    std::vector<std::string> files = CorpusFiles("bmp");
    if (files.empty()) GTEST_SKIP() << "no corpus";
    ExpectationGroups groups = {
        {Refused(LoadBadFile, "run-length compressed"),
         {"allegro5_alexlogo.bmp", "bmpsuite_b_badrle.bmp", "bmpsuite_b_badrle4.bmp",
          "bmpsuite_b_badrlebis.bmp", "bmpsuite_b_rletopdown.bmp", "bmpsuite_g_pal4rle.bmp",
          "bmpsuite_g_pal8rle.bmp", "bmpsuite_q_pal4rletrns.bmp", "imagers_lenient_rle_overflow.bmp",
          "pillow_hopper_rle8.bmp", "pillow_hopper_rle8_row_overflow.bmp"}},
        {Refused(LoadBadFile, "information header neither 40 nor 12 bytes"),
         {"allegro5_gradient1.bmp", "bmpsuite_b_badheadersize.bmp", "bmpsuite_g_pal8v4.bmp",
          "bmpsuite_q_pal1huffmsb.bmp", "bmpsuite_q_pal8os2v2-16.bmp", "bmpsuite_q_pal8os2v2-sz.bmp",
          "bmpsuite_q_pal8os2v2.bmp", "bmpsuite_q_rgb24jpeg.bmp", "bmpsuite_q_rgb24lprof.bmp",
          "bmpsuite_q_rgb24png.bmp", "bmpsuite_q_rgb32-xbgr.bmp", "bmpsuite_q_rgb32h52.bmp",
          "bmpsuite_q_rgba16-1924.bmp", "bmpsuite_q_rgba16-4444.bmp", "bmpsuite_q_rgba16-5551.bmp",
          "bmpsuite_q_rgba32-1010102.bmp", "bmpsuite_q_rgba32-81284.bmp", "bmpsuite_x_ba-bm.bmp",
          "goimage_colormap.bmp", "goimage_yellow_rose-small-v5.bmp", "imagers_V3_A1_R5_G5_B5.bmp",
          "imagers_V3_A1_R5_G5_B5_Top_Down.bmp", "imagers_V3_A4_R4_G4_B4.bmp",
          "imagers_V3_A4_R4_G4_B4_Top_Down.bmp", "imagers_V3_R5_G6_B5.bmp",
          "imagers_V3_R5_G6_B5_Top_Down.bmp", "imagers_V3_X4_R4_G4_B4.bmp", "imagers_V3_X8_R8_G8_B8.bmp",
          "imagers_V3_X8_R8_G8_B8_Top_Down.bmp", "imagers_V4_A8_R8_G8_B8.bmp", "imagers_V5_A1_R5_G5_B5.bmp",
          "imagers_imagemagick_invalid_run_length_issue_2321.bmp", "pillow_bmp_g_pal8v4.bmp",
          "pillow_eps_1.bmp", "pillow_hopper.bmp", "pillow_hopper_rle8_grayscale.bmp",
          "sdlimage_palette.bmp", "sdlimage_sample.bmp", "sdlimage_svg.bmp", "wuffs_bricks-color.bmp",
          "wuffs_bricks-gray.bmp", "wuffs_bricks-nodither.bmp", "wuffs_hippopotamus.bmp",
          "wuffs_pjw-thumbnail.bmp"}},
        {Refused(LoadBadFile, "bits per pixel other than 1, 4 or 8"),
         {"bmpsuite_b_badbitcount.bmp", "bmpsuite_b_reallybig.bmp", "bmpsuite_g_rgb24.bmp",
          "bmpsuite_g_rgb24pal.bmp", "bmpsuite_g_rgb32.bmp", "bmpsuite_q_pal2.bmp",
          "bmpsuite_q_pal2color.bmp", "bmpsuite_q_rgb24largepal.bmp", "bmpsuite_q_rgb32fakealpha.bmp",
          "bmpsuite_q_rgba64.bmp", "goimage_video-001.bmp", "imagers_Info_A8_R8_G8_B8.bmp",
          "imagers_Info_R8_G8_B8_Top_Down.bmp", "imagers_Info_X1_R5_G5_B5.bmp"}},
        {Refused(LoadBadFile, "planes other than 1"),
         {"bmpsuite_b_badplanes.bmp"}},
        {Refused(LoadBadFile, "width of 0 or less in 16 bits"),
         {"bmpsuite_b_badwidth.bmp"}},
        {Refused(LoadBadFile, "bit-field masks"),
         {"bmpsuite_b_rgb16-880.bmp", "bmpsuite_g_rgb16-565.bmp", "bmpsuite_g_rgb32bf.bmp",
          "bmpsuite_g_rgb32bfdef.bmp", "bmpsuite_q_rgb16-231.bmp", "bmpsuite_q_rgb16-3103.bmp",
          "bmpsuite_q_rgb32-111110.bmp", "bmpsuite_q_rgba32abf.bmp"}},
        {Refused(LoadBadFile, "pixel data offset beyond the end of the file"),
         {"libgd_fuzz_truncated.bmp", "pillow_l2rgb_read.bmp"}},
        {Unreadable("a colour count beyond 256 in the header; the colours come from the gap"),
         {"bmpsuite_b_badpalettesize.bmp"}},
        {Unreadable("a colour table of 300 entries, of which the first 256 are taken"),
         {"bmpsuite_q_pal8oversizepal.bmp"}},
        {Unreadable("cut short: the rows past the end show colour 0"), {"bmpsuite_b_shortfile.bmp"}},
        {Recoloured("pixels index past the 101 entries of the colour table, where the palette keeps "
                    "the colours it had"),
         {"bmpsuite_b_pal8badindex.bmp"}},
        {Otherwise("pixel data at offset 54 as the header says; Pillow takes it from behind the 252 "
                   "colours the header counts"),
         {"pillow_mmap_error.bmp"}},
    };
    CheckCorpus(files, ByFile(groups));
}

TEST(PcxCorpusTest, EveryFileMatchesAnOracleOrIsRefused) {
    std::vector<std::string> files = CorpusFiles("pcx");
    if (files.empty()) GTEST_SKIP() << "no corpus";
    // A GIF file lies in the folder too; the GIF tests read it.
    std::erase_if(files, [](const std::string& path) { return path.ends_with(".gif"); });
    ExpectationGroups groups = {
        {Refused(LoadBadFile, "three planes of 8 bits"),
         {"allegro5_mask.pcx", "commons_3plane8bppCompressed.pcx", "sdlimage_sample.pcx"}},
        {Refused(LoadBadFile, "one plane of 24 bits"), {"commons_1plane24bppCompressed.pcx"}},
        {Refused(LoadBadFile, "BytesPerLine of 12 cannot hold 88 pixels of 8 bits"), {"pillow_01r_00.pcx"}},
        {Refused(LoadBadFile, "BytesPerLine of 0"), {"pillow_ossfuzz-4836216264589312.pcx"}},
        {Refused(LoadBadFile, "a multi-page container, no PCX header at its start"), {"twelvemonkeys_input.dcx"}},
        {Refused(LoadFailed, "the data ends 1276 bytes before the last row"), {"twelvemonkeys_GMARBLES.PCX"}},
        {Recoloured("the four colours of a 2-bit file are taken as the header stores them, not scaled to 6 "
                    "bits (netpbm reads CGA files' header as CGA palette settings)"),
         {"commons_1plane2bppCompressed.pcx", "twelvemonkeys_CGA_FSD.PCX", "twelvemonkeys_CGA_TST1.PCX"}},
        {Recoloured("three planes of a version 3 file take the built-in 16 colours"),
         {"twelvemonkeys_animals.pcx"}},
    };
    CheckCorpus(files, ByFile(groups));
}

}  // namespace
