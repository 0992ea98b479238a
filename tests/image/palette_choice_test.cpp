// The D key on paletted stills the colour rule reduces: 16 colours chosen from the
// pixels with error diffusion on a 16-colour display, black and white by lightness on a
// two-colour one, from the memory block and from the work file alike, and the rule again
// after a second D.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "load/load.h"
#include "image/palette_choice.h"
#include "image/row_store.h"
#include "image/video_mode.h"
#include "platform/graph.h"
#include "platform/testing.h"
#include "shell/screens.h"
#include "tests/image/colour_images.h"
#include "tests/shell/key_runs.h"
#include "tests/support.h"
#include "tests/view/gif_fixture.h"
#include "tools/bmp_headers.h"
#include "tools/process_cost.h"

namespace {

using Rgb = std::vector<double>;   // 3 components a pixel, rows top first

// The picture as the DAC shows it: each 6-bit component c as (c << 2) | (c >> 4).
double Shown(uint8_t six) { return static_cast<double>(((six & 63) << 2) | ((six & 63) >> 4)); }

Rgb ShownPicture(const std::vector<std::vector<uint8_t>>& rows, const PaletteEntry* colours) {
    Rgb out;
    for (const auto& row : rows)
        for (uint8_t index : row) {
            out.push_back(Shown(colours[index].red));
            out.push_back(Shown(colours[index].green));
            out.push_back(Shown(colours[index].blue));
        }
    return out;
}

// A Gaussian blur of sigma 1 (radius 4, edges mirrored), as the colour measure takes it:
// dithering is meant to be seen from a little way off.
Rgb Blurred(const Rgb& in, int width, int height) {
    double kernel[9], sum = 0;
    for (int i = 0; i < 9; ++i) sum += kernel[i] = std::exp(-(i - 4) * (i - 4) / 2.0);
    for (double& k : kernel) k /= sum;
    auto mirror = [](int i, int n) { return i < 0 ? -i - 1 : i >= n ? 2 * n - i - 1 : i; };
    Rgb across(in.size()), out(in.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                double v = 0;
                for (int k = 0; k < 9; ++k) v += kernel[k] * in[3 * (y * width + mirror(x + k - 4, width)) + c];
                across[3 * (y * width + x) + c] = v;
            }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                double v = 0;
                for (int k = 0; k < 9; ++k) v += kernel[k] * across[3 * (mirror(y + k - 4, height) * width + x) + c];
                out[3 * (y * width + x) + c] = v;
            }
    return out;
}

double BlurredPsnr(const Rgb& a, const Rgb& b, int width, int height) {
    Rgb x = Blurred(a, width, height), y = Blurred(b, width, height);
    double error = 0;
    for (size_t i = 0; i < x.size(); ++i) error += (x[i] - y[i]) * (x[i] - y[i]);
    error /= static_cast<double>(x.size());
    return error == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / error);
}

// A photo-like 256-colour picture: a 16 x 16 grid of colours over two smooth ramps and
// a ripple, so that every part of the table is used and the sampled entries the rule
// takes (0, 16, ..., 240) miss most of it.
GifPicture RampPhoto(uint16_t width, uint16_t height) {
    GifPicture picture;
    picture.width = width;
    picture.height = height;
    picture.bits = 8;
    for (int i = 0; i < 256; ++i) {
        int a = i >> 4, b = i & 15;
        picture.rgb.push_back(static_cast<uint8_t>(a * 17));
        picture.rgb.push_back(static_cast<uint8_t>(b * 17));
        picture.rgb.push_back(static_cast<uint8_t>((a + b) * 8));
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int a = (x * 16 / width + (y / 37) % 3) % 16;
            int b = (y * 16 / height + static_cast<int>(3 * std::sin(x / 23.0))) & 15;
            picture.pixels.push_back(static_cast<uint8_t>(a << 4 | b));
        }
    return picture;
}

class PaletteChoiceTest : public MachineTest {
protected:
    void TearDown() override { paletteDiffusion = 0; }

    // Loads the file forced into a mode; the stored rows and the colours they show.
    int16_t Load(const std::string& path, int16_t mode, std::vector<std::vector<uint8_t>>* rows,
                 std::vector<PaletteEntry>* colours) {
        SetImagePaths(path, ScratchDir() + "/vwrtmp.$$$");
        _setvideomode(mode);
        int16_t status = LoadImage(mode, 1);
        *rows = StoredRows();
        colours->assign(palette, palette + 256);
        return status;
    }

    // The picture itself (from the 256-colour mode, which keeps its indices), under the
    // rule and with D in mode 18: the blurred PSNR of each against the picture.
    void Compare(const std::string& path, double* rule, double* chosen) {
        std::vector<std::vector<uint8_t>> rows;
        std::vector<PaletteEntry> colours;
        ASSERT_EQ(Load(path, 19, &rows, &colours), LoadDone);
        int width = imageInfo.width, height = imageInfo.height;
        Rgb own = ShownPicture(rows, colours.data());

        paletteDiffusion = 0;
        ASSERT_EQ(Load(path, 18, &rows, &colours), LoadDone);
        EXPECT_EQ(PaletteChoiceApplies(), 1);
        EXPECT_EQ(PaletteColoursChosen(), 0);
        *rule = BlurredPsnr(own, ShownPicture(rows, colours.data()), width, height);

        paletteDiffusion = 1;
        ASSERT_EQ(Load(path, 18, &rows, &colours), LoadDone);
        EXPECT_EQ(PaletteColoursChosen(), 1);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(DacColour(i), colourtest::Packed(colours[i])) << "DAC " << i;
        for (const auto& row : rows)
            for (uint8_t index : row) ASSERT_LT(index, 16);
        *chosen = BlurredPsnr(own, ShownPicture(rows, colours.data()), width, height);
    }
};

TEST_F(PaletteChoiceTest, ChosenColoursBeatTheRuleFromEitherStoreAndInEitherRowOrder) {
    GifPicture photo = RampPhoto(640, 480);
    gifenc::Options interlaced;
    interlaced.interlaced = true;
    gifenc::Image image{photo.width, photo.height, 8, photo.pixels, photo.rgb};
    std::string plain = WriteScratchFile("ramp.gif", EncodeGif(photo));
    std::string laced = WriteScratchFile("ramp-interlaced.gif", gifenc::Encode(image, interlaced));

    double rule = 0, chosen = 0;
    Compare(plain, &rule, &chosen);
    EXPECT_GT(chosen, rule + 3) << "rule " << rule << " dB, chosen " << chosen << " dB";
    std::vector<std::vector<uint8_t>> inMemory, rows;
    std::vector<PaletteEntry> colours;
    ASSERT_EQ(Load(plain, 18, &inMemory, &colours), LoadDone);
    ASSERT_NE(rowStore.memoryBlock, nullptr);

    // The rows are mapped top first once the load has them all, so an interlaced file
    // and a work file give the same picture.
    double ruleLaced = 0, chosenLaced = 0;
    Compare(laced, &ruleLaced, &chosenLaced);
    EXPECT_DOUBLE_EQ(chosenLaced, chosen);
    ASSERT_EQ(Load(laced, 18, &rows, &colours), LoadDone);
    EXPECT_TRUE(rows == inMemory) << "interlaced";

    ResetMachine();
    paletteDiffusion = 1;
    PlatformConfigureForTest("MEMORY_KB", "130");   // the buffers fit, the 300 KB block does not
    ASSERT_EQ(Load(laced, 18, &rows, &colours), LoadDone);
    EXPECT_EQ(rowStore.memoryBlock, nullptr);
    EXPECT_TRUE(rows == inMemory) << "from the work file";
}

TEST_F(PaletteChoiceTest, AppliesWhereTheRuleReducesAStill) {
    struct Case {
        int bits;
        int16_t mode;
        int16_t applies;
    } cases[] = {
        {8, 18, 1}, {5, 18, 1}, {4, 18, 0}, {2, 18, 0},   // up to 16 colours are shown as they are
        {8, 17, 1}, {2, 17, 1}, {1, 17, 0},               // two-colour display
        {8, 19, 0},                                       // 256 colours keep their indices
    };
    for (const Case& c : cases) {
        std::vector<std::vector<uint8_t>> rows;
        std::vector<PaletteEntry> colours;
        std::string path = WriteScratchFile("p.gif", EncodeGif(PatternPicture(40, 30, c.bits)));
        ASSERT_EQ(Load(path, c.mode, &rows, &colours), LoadDone);
        EXPECT_EQ(PaletteChoiceApplies(), c.applies) << c.bits << " bits in mode " << c.mode;
    }
}

// A tiny RLE8 bitmap of 32767 x 32767 grey levels, run on its bottom row and on one row
// 255 x 128 rows up, the rows between stepped over by deltas: with D, the colours are
// chosen counting the rows without data as their unset black, those rows take the chosen
// colour nearest it, and only the rows with data are mapped and written again. Before,
// every row of the declared height was read, mapped and written: 5 s and a gigabyte of
// work file at 1024 KB.
TEST_F(PaletteChoiceTest, RowsWithoutDataTakeTheirNearestChosenColourWithoutBeingMapped) {
    std::vector<uint8_t> data = {10, 200, 0, 0};
    for (int i = 0; i < 128; ++i) data.insert(data.end(), {0, 2, 0, 255});
    data.insert(data.end(), {10, 100, 0, 1});
    std::vector<uint8_t> file = bmpheaders::Headers(40, 32767, 32767, 8, 1, {}, 256, data.size());
    file.insert(file.end(), data.begin(), data.end());
    std::string path = WriteScratchFile("huge-rle.bmp", file);
    for (const char* memoryKb : {static_cast<const char*>("1024"), static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(memoryKb != nullptr ? memoryKb : "ample memory");
        ResetMachine();
        if (memoryKb != nullptr) PlatformConfigureForTest("MEMORY_KB", memoryKb);
        paletteDiffusion = 1;
        SetImagePaths(path, ScratchDir() + "/vwrtmp.$$$");
        _setvideomode(18);
        uint64_t written = ProcessBytesWritten();
        double cpu = ProcessCpuSeconds();
        ASSERT_EQ(LoadImage(18, 1), LoadDone) << loadReason;
        EXPECT_LT(ProcessCpuSeconds() - cpu, 2.0);
        EXPECT_LT(ProcessBytesWritten() - written, 16u << 20);
        ASSERT_EQ(PaletteColoursChosen(), 1);
        EXPECT_EQ(rowStore.memoryBlock == nullptr, memoryKb != nullptr);
        // Rows 32766 and 125 hold data; the rest read as the chosen black.
        for (int row : {0, 124, 126, 20000, 32765}) {
            ASSERT_EQ(RowHoldsData(static_cast<uint16_t>(row)), 0) << "row " << row;
            const uint8_t* pixels = FetchStoredRow(static_cast<uint16_t>(row));
            EXPECT_EQ(colourtest::Packed(palette[pixels[0]]), 0u) << "row " << row;
            EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 32767), std::vector<uint8_t>(32767, pixels[0]));
        }
        struct Probe { int row; uint8_t grey; };
        for (Probe p : {Probe{32766, 200 >> 2}, Probe{125, 100 >> 2}}) {
            const uint8_t* pixels = FetchStoredRow(static_cast<uint16_t>(p.row));
            const PaletteEntry& first = palette[pixels[0]];
            EXPECT_NEAR(first.red, p.grey, 2) << "row " << p.row;
            EXPECT_EQ(colourtest::Packed(palette[pixels[10]]), 0u) << "row " << p.row;
        }
    }
}

// A photo from the corpus at its own size in mode 18, where the screen shows its top left.
TEST_F(PaletteChoiceTest, ChosenColoursBeatTheRuleOnARealPhoto) {
    std::string path = CorpusPath("gif/wuffs_harvesters.gif");
    if (path.empty()) GTEST_SKIP() << "no corpus";
    double rule = 0, chosen = 0;
    Compare(path, &rule, &chosen);
    EXPECT_GT(chosen, rule + 2) << "rule " << rule << " dB, chosen " << chosen << " dB";
}

// The viewer as a user runs it: a 4-colour GIF of cyan, red and black in the 640 x 480
// two-colour mode is black all over under the rule's threshold; D diffuses it to black
// and white by lightness, and D again gives the rule's picture back.
TEST(PaletteChoiceViewer, DOnATwoColourScreenDiffusesByLightnessAndBack) {
    GifPicture picture;
    picture.width = 96;
    picture.height = 64;
    picture.bits = 2;
    picture.rgb = {0, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0};   // cyan, red, black
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) picture.pixels.push_back(static_cast<uint8_t>(x / 32));
    std::string path = WriteScratchFile("cyan-red-black.gif", EncodeGif(picture));
    browsetest::KeyRun run = browsetest::RunWithKeys({path}, "F3 shot D shot D shot F1 shot");
    ASSERT_EQ(run.shots.size(), 4u);
    auto whiteShare = [](const Picture& shot, int left) {
        int white = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = left; x < left + 32; ++x) white += (shot.At(x, y) & 0xFFFFFF) == 0xFFFFFF;
        return white / (32.0 * 64.0);
    };
    for (int band = 0; band < 3; ++band) EXPECT_EQ(whiteShare(run.shots[0], 32 * band), 0.0) << "rule, band " << band;
    // Lightness 0.701 for cyan and 0.299 for red, as 0.299 R + 0.587 G + 0.114 B.
    EXPECT_NEAR(whiteShare(run.shots[1], 0), 0.701, 0.05);
    EXPECT_NEAR(whiteShare(run.shots[1], 32), 0.299, 0.05);
    EXPECT_EQ(whiteShare(run.shots[1], 64), 0.0);
    EXPECT_TRUE(run.shots[2] == run.shots[0]) << "D again: the rule";
    EXPECT_EQ(browsetest::TextAt(run.shots[3], 22 * 16, 40, static_cast<int>(strlen(diffusionHelpLine))), diffusionHelpLine)
        << "the help names D for such a picture";
}

}  // namespace
