// Every real GIF of the shared corpus through LoadImage, compared with Pillow (see
// gif_oracle.py): the stored rows' colour indices row by row (mode 19 is forced, so no
// reduction applies) and the palette at 6 bits; files to refuse give LoadBadFile.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "decode/gif_animation.h"
#include "platform/testing.h"
#include "tests/decode/gif_helpers.h"

namespace {

struct OracleLine {
    std::string name, expect, pillow;
    bool table = false;
    int width = 0, height = 0;
    bool interlaced = false;
    std::string palette;
    std::vector<uint32_t> rows;
};

std::vector<OracleLine> RunOracle(const std::string& dir, std::string* failure) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    std::string command = "/usr/bin/python3 " + std::string(SOURCE_DIR) + "/tests/decode/gif_oracle.py";
    for (const std::string& file : files) command += " '" + file + "'";
    std::vector<OracleLine> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        *failure = "cannot run the oracle";
        return lines;
    }
    std::string text;
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
    if (pclose(pipe) != 0) *failure = "the oracle failed (is python3-pil installed?)";
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '\t')) f.push_back(field);
        if (f.size() != 9) continue;
        OracleLine o;
        o.name = f[0];
        o.expect = f[1];
        o.pillow = f[2];
        o.table = f[3] == "1";
        o.width = f[4] == "-" ? 0 : std::stoi(f[4]);
        o.height = f[5] == "-" ? 0 : std::stoi(f[5]);
        o.interlaced = f[6] == "1";
        o.palette = f[7] == "-" ? "" : f[7];
        if (f[8] != "-") {
            std::istringstream hashes(f[8]);
            std::string hash;
            while (std::getline(hashes, hash, ',')) o.rows.push_back(static_cast<uint32_t>(std::stoul(hash, nullptr, 16)));
        }
        lines.push_back(o);
    }
    return lines;
}

uint32_t HashRow(const uint8_t* row, int width) {
    uint32_t h = 0x811C9DC5u;
    for (int x = 0; x < width; ++x) h = (h ^ row[x]) * 0x01000193u;
    return h;
}

// Whether row y was stored, from where the decoder stopped.
bool RowStored(int y) {
    int height = imageInfo.height;
    uint16_t current = imageInfo.currentRow;
    if (current >= height) return gifState.descriptorAccepted != 0;
    if (gifState.interlaced == 0) return y < current;
    int pass = 0;
    while (pass < 4 && !((y - InterlaceStart[pass]) >= 0 && (y - InterlaceStart[pass]) % InterlaceStep[pass] == 0))
        ++pass;
    return pass < gifState.pass || (pass == gifState.pass && y < current);
}

std::string PaletteHex(size_t count) {
    std::string hex;
    char buffer[8];
    for (size_t i = 0; i < count; ++i) {
        snprintf(buffer, sizeof buffer, "%02x%02x%02x", palette[i].red, palette[i].green, palette[i].blue);
        hex += buffer;
    }
    return hex;
}

class GifCorpusTest : public MachineTest {};

TEST_F(GifCorpusTest, EveryFileMatchesPillowOrIsRefused) {
    std::string dir = CorpusPath("gif");
    if (dir.empty()) GTEST_SKIP() << "no corpus";
    std::string failure;
    std::vector<OracleLine> lines = RunOracle(dir, &failure);
    if (!failure.empty() && lines.empty()) GTEST_SKIP() << failure;
    ASSERT_TRUE(failure.empty()) << failure;
    int compared = 0, refused = 0, rowsCompared = 0, animations = 0;
    for (const OracleLine& o : lines) {
        SCOPED_TRACE(o.name + " (Pillow: " + o.pillow + ")");
        ResetMachine();
        GifLoad load = LoadGifFile(dir + "/" + o.name);
        // An animation's store holds its screen, and a frame it cannot decode is passed
        // over: the animation's own corpus test compares those.
        if (gifAnimation.frameCount > 1) {
            ++animations;
            continue;
        }
        if (o.expect == "100") {
            EXPECT_EQ(load.status, LoadBadFile) << LoadStatusName(load.status);
            ++refused;
            continue;
        }
        // Data cut short or damaged ends the image and keeps what was decoded; only a
        // minimum code size beyond the table fails.
        if (gifState.descriptorAccepted != 0 && gifState.minimumCodeSize > 11) {
            EXPECT_EQ(load.status, LoadFailed) << LoadStatusName(load.status);
            continue;
        }
        EXPECT_EQ(load.status, LoadDone) << LoadStatusName(load.status);
        if (o.pillow == "error" || gifState.descriptorAccepted == 0) continue;
        if (o.pillow == "ok") {
            EXPECT_EQ(load.status, LoadDone) << "Pillow decodes the whole image";
        }
        EXPECT_EQ(imageInfo.width, o.width);
        EXPECT_EQ(imageInfo.height, o.height);
        if (imageInfo.width != o.width || imageInfo.height != o.height) continue;
        EXPECT_EQ(gifState.interlaced != 0, o.interlaced);
        if (!o.palette.empty()) {
            EXPECT_EQ(PaletteHex(o.palette.size() / 6), o.palette);
        }
        if (!o.table) {   // no colour table at all: the colours mode 19 set
            for (int i = 0; i < 256; ++i) {
                uint32_t shown = (uint32_t{palette[i].red} << 16) | (palette[i].green << 8) | palette[i].blue;
                if (shown != DacColour(i)) {
                    ADD_FAILURE() << "palette entry " << i << " is not the display's colour";
                    break;
                }
            }
        }
        // Rows the decoder never reached read as colour 0; the row it was filling when
        // the data ended may hold its first pixels.
        for (int y = 0; y < o.height; ++y) {
            if (RowStored(y) || y == imageInfo.currentRow) continue;
            const uint8_t* row = FetchStoredRow(static_cast<uint16_t>(y));
            if (std::any_of(row, row + o.width, [](uint8_t pixel) { return pixel != 0; })) {
                ADD_FAILURE() << "row " << y << " was never decoded but is not colour 0";
                break;
            }
        }
        // Pillow leaves an interlaced image that it could not finish all zeros.
        if (o.pillow == "truncated" && o.interlaced) continue;
        int wrong = 0;
        for (int y = 0; y < o.height && wrong < 3; ++y) {
            if (!RowStored(y)) continue;
            ++rowsCompared;
            const uint8_t* row = FetchStoredRow(static_cast<uint16_t>(y));
            if (HashRow(row, o.width) != o.rows[y]) {
                ADD_FAILURE() << "row " << y << " differs";
                ++wrong;
            }
        }
        ++compared;
    }
    EXPECT_GE(compared + animations, 100);
    EXPECT_GE(refused, 10);
    printf("%d files compared with Pillow (%d rows), %d refused as they must be, %d animations\n", compared,
           rowsCompared, refused, animations);
}

// A cut-off copy of an interlaced file stores exactly the rows of the passes it holds,
// the same as the whole file's.
TEST_F(GifCorpusTest, TruncatedInterlacedFileKeepsItsCompleteRows) {
    std::string whole = CorpusPath("gif/wuffs_hippopotamus.interlaced.gif");
    std::string cut = CorpusPath("gif/wuffs_hippopotamus.interlaced.truncated.gif");
    if (whole.empty() || cut.empty()) GTEST_SKIP() << "no corpus";
    GifLoad complete = LoadGifFile(whole);
    ASSERT_EQ(complete.status, LoadDone);
    ResetMachine();
    GifLoad partial = LoadGifFile(cut);
    EXPECT_EQ(partial.status, LoadDone);   // the data ends early: the rows so far stand
    int stored = 0;
    for (int y = 0; y < imageInfo.height; ++y) {
        if (!RowStored(y)) continue;
        ++stored;
        EXPECT_EQ(partial.rows[y], complete.rows[y]) << "row " << y;
    }
    EXPECT_GT(stored, 3);
    EXPECT_LT(stored, imageInfo.height);
}

}  // namespace
