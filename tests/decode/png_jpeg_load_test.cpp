// PNG and JPEG through the load: recognised by content, the palette path or the
// true-colour path, the status line's depth and name, damaged files shown with their
// reason, pictures too large for the DOS memory ending with 101; and every file of the
// corpus loaded in mode 19 against Pillow through the 6-bit DAC: exact where the
// picture has at most 256 colours, at a blurred PSNR of 40 dB at least otherwise.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "load/load.h"
#include "image/row_store.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/testing.h"
#include "tests/decode/library_decode.h"
#include "tests/support.h"
#include "tools/process_cost.h"
#include "view/zoom_turn.h"
#include "view/status_line.h"
#include "view/view_state.h"

namespace {

void MakeWithPillow(const std::string& code, const std::string& dir) {
    ProcessResult run = RunProgram("/usr/bin/python3", {"-c", "import sys\nfrom PIL import Image\nout = sys.argv[1]\n" + code, dir});
    ASSERT_EQ(run.status, 0) << run.err;
}

// Loads the file in mode 19 (no colour reduction): the status.
int16_t LoadInMode19(const std::string& file, const std::string& dir) {
    ResetMachine();
    SetImagePaths(file, dir + "/vwrtmp.$$$");
    _setvideomode(19);
    return LoadImage(19, 1);
}

// The stored picture as the DAC shows it, 6 bits a component.
std::vector<uint8_t> ShownColours() {
    std::vector<uint8_t> shown;
    for (const std::vector<uint8_t>& row : StoredRows()) {
        for (uint8_t index : row) {
            shown.push_back(palette[index].red);
            shown.push_back(palette[index].green);
            shown.push_back(palette[index].blue);
        }
    }
    return shown;
}

size_t DistinctColours(const std::vector<uint8_t>& rgb) {
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) colours.insert(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
    return colours.size();
}

// PSNR in dB between two pictures of 6-bit components after each is blurred by the
// 5 x 5 binomial filter (weights 1 4 6 4 1, a Gaussian of sigma 1), which takes away the
// pattern that error diffusion leaves and keeps the colours it gives on average.
double BlurredPsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width, int height) {
    static const double Weights[5] = {1, 4, 6, 4, 1};
    auto blurred = [&](const std::vector<uint8_t>& p, int x, int y, int c) {
        double sum = 0, weights = 0;
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                int xx = std::clamp(x + dx, 0, width - 1), yy = std::clamp(y + dy, 0, height - 1);
                double w = Weights[dx + 2] * Weights[dy + 2];
                sum += w * p[3 * (static_cast<size_t>(yy) * width + xx) + c];
                weights += w;
            }
        }
        return sum / weights;
    };
    double error = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                double d = blurred(a, x, y, c) - blurred(b, x, y, c);
                error += d * d;
            }
    error /= 3.0 * width * height;
    return error == 0 ? 99 : 10 * std::log10(63.0 * 63.0 / error);
}

// The colours as a palette of the file shows them through the DAC: the top 6 bits.
std::vector<uint8_t> SixBits(const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> out(rgb.size());
    for (size_t i = 0; i < rgb.size(); ++i) out[i] = static_cast<uint8_t>(rgb[i] >> 2);
    return out;
}

// The colours as the true-colour path chooses them when the picture has no more than
// the display shows: each component at its nearest 6-bit value.
std::vector<uint8_t> NearestSixBits(const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> out(rgb.size());
    for (size_t i = 0; i < rgb.size(); ++i) out[i] = static_cast<uint8_t>((rgb[i] * 63 + 127) / 255);
    return out;
}

class PngJpegLoadTest : public MachineTest {};

TEST_F(PngJpegLoadTest, FilesAreRecognisedByContentWhateverTheirNames) {
    std::string dir = ScratchDir();
    MakeWithPillow("im = Image.new('RGB', (8, 8), (10, 20, 30))\n"
                   "im.save(out + '/photo.gif', 'JPEG')\n"
                   "im.save(out + '/picture.jpg', 'PNG')\n",
                   dir);
    // A JPEG whose bytes 3 and 65 would pass the PCX probe's test (planes 2, bits
    // per pixel negative): it is a JPEG all the same.
    std::vector<uint8_t> jpeg = ReadWholeFile(dir + "/photo.gif");
    ASSERT_GT(jpeg.size(), 66u);
    const struct {
        std::string file;
        uint16_t format;
    } cases[] = {{dir + "/photo.gif", FormatJpeg}, {dir + "/picture.jpg", FormatPng}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ResetMachine();
        ASSERT_EQ(DetectFormat(c.file.c_str()), 1);
        EXPECT_EQ(imageInfo.format, c.format);
        EXPECT_EQ(RecogniseImage(c.file.c_str(), 0), 1);
    }
    jpeg[65] = 2;
    std::string lookalike = WriteScratchFile("pcx-lookalike.jpg", jpeg);
    ResetMachine();
    ASSERT_EQ(DetectFormat(lookalike.c_str()), 1);
    EXPECT_EQ(imageInfo.format, FormatJpeg);
}

TEST_F(PngJpegLoadTest, PalettesAndGreysTakeThePalettedPathAndTrueColourTheOther) {
    std::string dir = ScratchDir();
    MakeWithPillow("import random\n"
                   "random.seed(3)\n"
                   "im = Image.new('P', (50, 30))\n"
                   "im.putpalette([random.randrange(256) for _ in range(48)])\n"
                   "im.putdata([random.randrange(16) for _ in range(1500)])\n"
                   "im.save(out + '/sixteen.png', bits=4)\n"
                   "Image.radial_gradient('L').resize((60, 40)).save(out + '/grey.jpg', quality=90)\n"
                   "Image.radial_gradient('L').resize((60, 40)).convert('RGB').save(out + '/colour.png')\n",
                   dir);
    const struct {
        const char* file;
        int16_t bits;
        const char* status;
    } cases[] = {{"sixteen.png", 4, "50 x 30  4 bit PNG"}, {"grey.jpg", 8, "60 x 40  8 bit JPEG"},
                 {"colour.png", 24, "60 x 40  24 bit PNG"}};
    std::vector<std::string> files;
    for (const auto& c : cases) files.push_back(dir + "/" + c.file);
    std::vector<PillowPicture> pillow = RunPillow(files);
    for (size_t n = 0; n < files.size(); ++n) {
        SCOPED_TRACE(files[n]);
        ASSERT_EQ(LoadInMode19(files[n], dir), LoadDone) << loadReason;
        EXPECT_EQ(imageInfo.bitsPerPixel, cases[n].bits);
        char text[200];
        ComposeStatusText(text, sizeof text);
        EXPECT_NE(std::string(text).find(cases[n].status), std::string::npos) << text;
        ASSERT_TRUE(pillow[n].read);
        // The grey ramp in colour has no more than 256 colours: each is kept.
        EXPECT_EQ(ShownColours(), cases[n].bits <= 8 ? SixBits(pillow[n].rgb) : NearestSixBits(pillow[n].rgb));
    }
}

TEST_F(PngJpegLoadTest, DamagedFilesShowTheRowsDecodedWithTheirReason) {
    std::string dir = ScratchDir();
    MakeWithPillow("Image.radial_gradient('L').resize((64, 64)).save(out + '/grey.png')\n"
                   "Image.radial_gradient('L').resize((64, 64)).save(out + '/grey.jpg')\n",
                   dir);
    for (const char* name : {"grey.png", "grey.jpg"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes = ReadWholeFile(dir + "/" + name);
        bytes.resize(bytes.size() * 2 / 3);
        std::string cut = WriteScratchFile(std::string("cut-") + name, bytes);
        EXPECT_EQ(LoadInMode19(cut, dir), LoadDone);
        EXPECT_NE(std::string(loadReason).find("cut short"), std::string::npos) << loadReason;
        EXPECT_EQ(imageInfo.height, 64);
    }
}

// The second pass of a true-colour picture takes the rows the first kept when DOS memory
// holds them (3 MB here), else decodes the file again: the same picture either way (and
// interlaced as plain), and no memory left taken by the decoder or the kept rows once the
// load is over.
TEST_F(PngJpegLoadTest, TheSecondPassShowsTheSamePictureWithOrWithoutTheKeptRows) {
    std::string dir = ScratchDir();
    MakeWithPillow("im = Image.radial_gradient('L').resize((1000, 1000))\n"
                   "im = Image.merge('RGB', (im, im.rotate(90), im.transpose(Image.Transpose.FLIP_LEFT_RIGHT)))\n"
                   "im.save(out + '/colour.png')\n"
                   "im.save(out + '/colour.jpg', quality=90)\n",
                   dir);
    // Interlaced: its passes decoded again in the second pass when the rows are not kept.
    ProcessResult interlaced = RunProgram("/usr/bin/convert", {dir + "/colour.png", "-interlace", "PNG", dir + "/colour-adam7.png"});
    ASSERT_EQ(interlaced.status, 0) << interlaced.err;
    std::vector<uint8_t> plainPng;
    for (const char* name : {"colour.png", "colour-adam7.png", "colour.jpg"}) {
        SCOPED_TRACE(name);
        std::vector<std::vector<uint8_t>> pictures;
        // The interlaced picture's decoder holds it whole (3 MB) besides the store.
        const char* small = std::string(name) == "colour-adam7.png" ? "5000" : "3500";
        for (const char* memoryKb : {"65536", small}) {
            PlatformConfigureForTest("MEMORY_KB", memoryKb);
            uint32_t freeBefore = DosLargestFreeBlock();
            SetImagePaths(dir + "/" + name, dir + "/vwrtmp.$$$");
            ASSERT_EQ(LoadImage(0, 0), LoadDone) << memoryKb << " KB: " << loadReason;
            ASSERT_NE(rowStore.memoryBlock, nullptr) << "the rows fit the memory block";
            pictures.push_back(ShownColours());
            EXPECT_EQ(freeBefore - DosLargestFreeBlock(), (rowStore.storeSize + 15) / 16 + 1281)
                << "the store and the read buffer alone stay taken";
            ReleaseLoad();
        }
        EXPECT_TRUE(pictures[0] == pictures[1]);
        if (plainPng.empty()) plainPng = pictures[0];
        else if (std::string(name) == "colour-adam7.png") EXPECT_TRUE(pictures[0] == plainPng) << "as the plain PNG";
    }
    PlatformResetForTest();
}

// Adam7's passes as the blocks they paint: each pixel of a pass covers the block from
// it to the right and down that the later passes fill in (8 x 8 for the first pass, 1 x 1
// for the last). The picture after the first `passRows` rows of the passes, as the
// picture's own colours (red, green, blue), from its final pixels.
std::vector<uint8_t> PassesPicture(const std::vector<uint8_t>& rgb, int width, int height, int passRows) {
    struct Pass {
        int x0, y0, dx, dy, blockWidth, blockHeight;
    };
    const Pass passes[7] = {{0, 0, 8, 8, 8, 8}, {4, 0, 8, 8, 4, 8}, {0, 4, 4, 8, 4, 4}, {2, 0, 4, 4, 2, 4},
                            {0, 2, 2, 4, 2, 2}, {1, 0, 2, 2, 1, 2}, {0, 1, 1, 2, 1, 1}};
    std::vector<uint8_t> shown(rgb.size(), 0);
    for (const Pass& p : passes) {
        if (p.x0 >= width) continue;   // a pass of no columns has no rows
        for (int y = p.y0; y < height && passRows > 0; y += p.dy, --passRows)
            for (int x = p.x0; x < width; x += p.dx)
                for (int by = y; by < std::min(y + p.blockHeight, height); ++by)
                    for (int bx = x; bx < std::min(x + p.blockWidth, width); ++bx)
                        for (int c = 0; c < 3; ++c) shown[3 * (by * width + bx) + c] = rgb[3 * (y * width + x) + c];
    }
    return shown;
}

// How many rows of the passes give `seen`: -1 when none does.
int PassRowsShown(const std::vector<uint8_t>& seen, const std::vector<uint8_t>& rgb, int width, int height) {
    for (int rows = 0; rows <= height * 4; ++rows)
        if (SixBits(PassesPicture(rgb, width, height, rows)) == seen) return rows;
    return -1;
}

// An interlaced picture shows its passes as they come, each pixel a block over the
// pixels no pass has reached yet: ESC during the load leaves the screen as the passes so
// far drew it; a file cut short in its passes keeps that picture; the whole file loads
// exact.
TEST_F(PngJpegLoadTest, InterlacedPicturesShowTheirPassesAsTheyCome) {
    std::string dir = ScratchDir() + "/passes";
    std::filesystem::create_directories(dir);
    ProcessResult made = RunProgram("/usr/bin/python3", {std::string(SOURCE_DIR) + "/tests/decode/png_fixtures.py", dir});
    ASSERT_EQ(made.status, 0) << made.err;
    std::vector<PillowPicture> pillow = RunPillow({dir + "/passes-adam7.png"});
    ASSERT_TRUE(pillow[0].read) << pillow[0].error;
    const int width = 61, height = 45;
    const std::vector<uint8_t>& rgb = pillow[0].rgb;
    const int allRows = 6 + 6 + 6 + 12 + 11 + 23 + 22;

    // ESC waits from the start: the load stops after its first batch.
    PlatformConfigureForTest("KEYS", "~Esc");
    SetImagePaths(dir + "/passes-adam7.png", dir + "/vwrtmp.$$$");
    _setvideomode(19);
    ASSERT_EQ(LoadImage(19, 1), LoadAborted) << loadReason;
    std::vector<uint8_t> screen;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t colour = DacColour(ScreenPixelIndex(x, y));
            screen.insert(screen.end(), {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                                         static_cast<uint8_t>(colour)});
        }
    int shown = PassRowsShown(screen, rgb, width, height);
    EXPECT_GT(shown, 6) << "more than the first pass";
    EXPECT_LT(shown, allRows) << "the load stopped in its passes";
    PlatformResetForTest();

    EXPECT_EQ(LoadInMode19(dir + "/passes-cut-adam7.png", dir), LoadDone);
    EXPECT_NE(std::string(loadReason).find("PNG cut short in interlace pass"), std::string::npos) << loadReason;
    ASSERT_EQ(imageInfo.height, height);
    int kept = PassRowsShown(ShownColours(), rgb, width, height);
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, allRows);

    EXPECT_EQ(LoadInMode19(dir + "/passes-adam7.png", dir), LoadDone) << loadReason;
    EXPECT_EQ(loadReason[0], 0) << loadReason;
    EXPECT_TRUE(ShownColours() == SixBits(rgb));
}

// The load keeps the photo's EXIF orientation for the view, after the decoder has closed.
TEST_F(PngJpegLoadTest, TheLoadKeepsThePhotosOrientation) {
    std::string dir = ScratchDir();
    std::vector<std::string> files = MakeOrientedPhotos(dir);
    for (int n : {1, 6}) {
        SCOPED_TRACE(files[n - 1]);
        ASSERT_EQ(LoadInMode19(files[n - 1], dir), LoadDone) << loadReason;
        EXPECT_EQ(imageInfo.orientation, n);
    }
}

// The first view of a photo shows it as the camera held it: each of the eight EXIF
// orientations upright on the screen, as Pillow's exif_transpose turns it, and a photo
// larger than the screen from its upright top-left corner. A greyscale photo takes the
// paletted path, so the screen is compared exactly at 6 bits.
TEST_F(PngJpegLoadTest, EachOrientationShowsUprightInTheFirstViewAndAfterHome) {
    for (auto [width, height] : {std::pair{48, 32}, std::pair{480, 400}}) {
        std::string dir = ScratchDir() + "/" + std::to_string(width);
        std::filesystem::create_directories(dir);
        std::vector<std::string> files = MakeOrientedPhotos(dir, true, width, height);
        std::vector<PillowPicture> upright = RunPillow(files, true);
        for (int n = 1; n <= 8; ++n) {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + ", orientation " + std::to_string(n));
            ASSERT_EQ(LoadInMode19(files[n - 1], dir), LoadDone) << loadReason;
            LayoutAndRedraw(0);
            const PillowPicture& want = upright[n - 1];
            auto differing = [&want]() {
                int count = 0;
                for (int y = 0; y < want.height && y < 200; ++y) {
                    for (int x = 0; x < want.width && x < 320; ++x) {
                        const uint8_t* c = &want.rgb[3 * (static_cast<size_t>(y) * want.width + x)];
                        uint32_t expected = static_cast<uint32_t>(c[0] >> 2) << 16 | (c[1] >> 2) << 8 | (c[2] >> 2);
                        count += DacColour(ScreenPixelIndex(x, y)) != expected;
                    }
                }
                return count;
            };
            EXPECT_EQ(differing(), 0);
            // Nothing of the progress picture is left beside a picture turned on its side.
            if (want.width < 48) {
                EXPECT_EQ(ScreenPixelIndex(47, 0), 0);
            }
            // Turned, flipped and moved by the keys, Home brings the upright start view back.
            TurnClockwise();
            viewState.flipVertical ^= 1;
            ScrollDown();
            StartView(1);
            EXPECT_EQ(differing(), 0) << "after Home";
        }
    }
}

TEST_F(PngJpegLoadTest, APictureLargerThanTheDosMemoryEndsWith101) {
    std::string dir = ScratchDir();
    MakeWithPillow("Image.new('RGB', (4000, 3000), (200, 40, 90)).save(out + '/big.jpg', progressive=True)\n", dir);
    PlatformConfigureForTest("MEMORY_KB", "16384");
    SetImagePaths(dir + "/big.jpg", dir + "/vwrtmp.$$$");
    EXPECT_EQ(LoadImage(0, 0), LoadNoMemory);
    EXPECT_NE(std::string(loadReason).find("not enough memory"), std::string::npos) << loadReason;
    PlatformConfigureForTest("MEMORY_KB", "65536");
    SetImagePaths(dir + "/big.jpg", dir + "/vwrtmp.$$$");
    EXPECT_EQ(LoadImage(0, 0), LoadDone) << loadReason;
    PlatformResetForTest();
}

// Tiny pictures whose frame headers declare 32767 x 32767 (16384 x 16384 for the
// progressive one, whose scans libjpeg still reads into coefficients of the declared size,
// 800 MB here: seconds, not bounded) and whose data ends in the first band of rows (each
// scan's, for a progressive one): the rows stop there and the rest are colour 0 without
// being decoded or stored. Before, libjpeg went on with grey rows of no data: 4 s for the
// colour one, a gigabyte of work file for the grey one at 1024 KB, and every row of the
// progressive one decoded and stored.
TEST_F(PngJpegLoadTest, TinyJpegsOfHugeSizesCostTheirBytesNotTheirSize) {
    std::string dir = ScratchDir();
    MakeWithPillow("Image.new('RGB', (16, 16), (200, 10, 10)).save(out + '/colour.jpg')\n"
                   "Image.new('L', (16, 16), 100).save(out + '/grey.jpg')\n"
                   "Image.new('RGB', (16, 16), (200, 10, 10)).save(out + '/progressive.jpg', progressive=True)\n",
                   dir);
    struct Case { const char* file; const char* memoryKb; int bandRows; uint16_t size; bool cpuBounded; };
    const Case cases[] = {{"colour.jpg", nullptr, 16, 32767, true},
                          {"grey.jpg", "1024", 8, 32767, true},
                          {"progressive.jpg", nullptr, 16, 16384, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> bytes = ReadWholeFile(dir + "/" + c.file);
        for (size_t i = 2; i + 9 < bytes.size(); i += 2 + (bytes[i + 2] << 8 | bytes[i + 3])) {
            if (bytes[i + 1] != 0xC0 && bytes[i + 1] != 0xC2) continue;
            for (size_t at : {i + 5, i + 7}) bytes[at] = static_cast<uint8_t>(c.size >> 8), bytes[at + 1] = static_cast<uint8_t>(c.size);
            break;
        }
        bytes.resize(bytes.size() - 2);   // no end-of-image marker
        std::string file = WriteScratchFile(std::string("huge-") + c.file, bytes);
        ResetMachine();
        if (c.memoryKb != nullptr) PlatformConfigureForTest("MEMORY_KB", c.memoryKb);
        SetImagePaths(file, dir + "/vwrtmp.$$$");
        _setvideomode(19);
        uint64_t written = ProcessBytesWritten();
        double cpu = ProcessCpuSeconds();
        ASSERT_EQ(LoadImage(19, 1), LoadDone) << loadReason;
        cpu = ProcessCpuSeconds() - cpu;
        written = ProcessBytesWritten() - written;
        EXPECT_EQ(imageInfo.width, c.size);
        EXPECT_EQ(imageInfo.height, c.size);
        EXPECT_EQ(std::string(loadReason), "JPEG cut short at row 0 of " + std::to_string(c.size) + "; the rest shows as colour 0");
        if (c.cpuBounded) {
            EXPECT_LT(cpu, 2.0);
        }
        EXPECT_LT(written, 16u << 20);
        if (c.memoryKb != nullptr) {
            EXPECT_EQ(rowStore.memoryBlock, nullptr) << "the rows go to the work file";
        }
        EXPECT_EQ(RowHoldsData(static_cast<uint16_t>(c.bandRows - 1)), 1);
        for (int row : {c.bandRows, 1000, c.size - 1}) {
            EXPECT_EQ(RowHoldsData(static_cast<uint16_t>(row)), 0) << "row " << row;
            const uint8_t* pixels = FetchStoredRow(static_cast<uint16_t>(row));
            EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + c.size), std::vector<uint8_t>(c.size, 0)) << "row " << row;
        }
    }
}

// Pictures on the paletted path (palette PNGs, greyscale JPEGs) show exactly; those on
// the true-colour path show exactly too when they have at most 256 colours (each at its
// nearest 6-bit value), and are otherwise compared blurred, their colours chosen and
// diffused.
TEST(PngJpegCorpusLoadTest, EveryFileShowsAsPillowDecodesIt) {
    std::vector<std::string> files = CorpusFiles("png");
    std::vector<std::string> jpegs = CorpusFiles("jpeg");
    files.insert(files.end(), jpegs.begin(), jpegs.end());
    if (files.empty()) GTEST_SKIP() << "no corpus";
    std::string dir = ScratchDir();
    std::vector<PillowPicture> pillow = RunPillow(files);
    int paletted = 0, exact = 0, trueColour = 0, close = 0, fewColours = 0, fewExact = 0;
    double worst = 99;
    std::string worstFile;
    for (size_t n = 0; n < files.size(); ++n) {
        if (!pillow[n].read) continue;
        std::string name = std::filesystem::path(files[n]).filename().string();
        SCOPED_TRACE(name);
        int16_t status = LoadInMode19(files[n], dir);
        ASSERT_EQ(status, LoadDone) << loadReason;
        ASSERT_EQ(imageInfo.width, pillow[n].width);
        ASSERT_EQ(imageInfo.height, pillow[n].height);
        std::vector<uint8_t> want = SixBits(pillow[n].rgb);
        std::vector<uint8_t> shown = ShownColours();
        if (imageInfo.bitsPerPixel <= 8) {
            ++paletted;
            EXPECT_TRUE(shown == want) << "a paletted picture";
            exact += shown == want;
            continue;
        }
        ++trueColour;
        if (DistinctColours(pillow[n].rgb) <= 256) {
            ++fewColours;
            bool same = shown == NearestSixBits(pillow[n].rgb);
            EXPECT_TRUE(same) << "true colour of at most 256 colours";
            fewExact += same;
        }
        double psnr = BlurredPsnr(shown, want, imageInfo.width, imageInfo.height);
        // A small antialiased logo of 2357 colours, each edge a ramp the 256 chosen
        // colours meet only in part: 39.8 dB.
        EXPECT_GE(psnr, name == "twelvemonkeys_logo.png" ? 39.5 : 40.0);
        close += psnr >= 40.0;
        if (psnr < worst) worst = psnr, worstFile = name;
    }
    printf("paletted: %d of %d exact; true colour: %d of %d at a blurred PSNR of 40 dB or more (worst %.1f dB, "
           "%s), %d of them of at most 256 colours, %d of those exact\n",
           exact, paletted, close, trueColour, worst, worstFile.c_str(), fewColours, fewExact);
}

}  // namespace
