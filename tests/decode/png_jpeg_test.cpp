// The PNG and JPEG decoders on small files made for the purpose, against Pillow: every
// PNG colour type and bit depth, plain and interlaced, with tRNS; damaged and cut-short
// streams; pictures too large for the DOS memory; the eight EXIF orientations.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "decode/exif_orientation.h"
#include "load/load.h"
#include "platform/testing.h"
#include "tests/decode/library_decode.h"
#include "tests/support.h"

namespace {

// The PNG fixtures, made once for the suite.
std::string Fixture(const std::string& name) { return PngFixture(name); }

class PngTest : public MachineTest {};
class JpegTest : public MachineTest {};

TEST_F(PngTest, EveryColourTypeAndDepthPlainAndInterlacedMatchesPillow) { ExpectEveryPngLayoutMatchesPillow(); }

TEST_F(PngTest, DamagedStreamsGiveTheRowsBeforeTheDamageAndOneReason) {
    std::vector<PillowPicture> whole = RunPillow({Fixture("whole.png")});
    ASSERT_TRUE(whole[0].read);
    // The rows of every filter type, which bad-filter and bad-adler damage.
    std::vector<PillowPicture> filters = RunPillow({Fixture("filters.png")});
    ASSERT_TRUE(filters[0].read);
    struct Case {
        const char* file;
        int16_t status;
        const char* reasonHas;
        int fewestRows, mostRows;   // delivered
    };
    const Case cases[] = {
        {"whole.png", 0, "", 48, 48},
        {"filters.png", 0, "", 48, 48},
        {"cut-short.png", 0, "PNG cut short after row", 1, 47},
        {"bad-crc.png", 0, "PNG damaged", 0, 47},
        {"bad-crc-last.png", 0, "PNG damaged after its last row", 48, 48},
        {"no-idat.png", 0, "PNG damaged", 0, 0},
        {"bad-filter.png", 0, "PNG damaged after row 20 of 48: a row of an unknown filter type", 20, 20},
        {"bad-adler.png", 0, "PNG damaged after its last row", 48, 48},
        {"critical-after-data.png", 0, "PNG damaged after its last row: a critical chunk after the image data", 48, 48},
        // Interlaced: every row comes, with what the passes before the cut gave.
        {"cut-short-adam7.png", 0, "PNG cut short in interlace pass 7 of 7", 48, 48},
        // Damage before the image data: the size is known, no row comes.
        {"bad-plte-crc-adam7.png", 0, "PNG damaged", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ResetMachine();
        DecodedPicture have = DecodePngBytes(ReadWholeFile(Fixture(c.file)));
        EXPECT_EQ(have.status, c.status);
        EXPECT_NE(have.reason.find(c.reasonHas), std::string::npos) << have.reason;
        EXPECT_EQ(have.reason.empty(), c.reasonHas[0] == 0) << have.reason;
        EXPECT_GE(have.rows, c.fewestRows);
        EXPECT_LE(have.rows, c.mostRows);
        if (std::string(c.file).find("adam7") == std::string::npos) {
            EXPECT_EQ(have.width, 64);
            std::string file = c.file;
            bool ofFilters = file == "filters.png" || file == "bad-filter.png" || file == "bad-adler.png";
            const PillowPicture& undamaged = ofFilters ? filters[0] : whole[0];
            EXPECT_EQ(FirstDifference(have, undamaged, have.rows), "") << "the rows before the damage are exact";
        }
        EXPECT_EQ(have.memoryKept, 0u);
    }
}

TEST_F(PngTest, HeadersThatAreNotPngAreRefusedWithTheirReason) { ExpectPngsRefused(PngHeadersNotRead()); }

// The memory of the libraries is DOS memory: a picture that does not fit ends with 101
// and says so, and the same picture fits a larger machine.
TEST(PngJpegMemoryTest, PicturesLargerThanTheDosMemoryEndWith101) {
    std::string dir = ScratchDir();
    RunPillowScript(
        "Image.new('RGB', (4000, 3000), (200, 40, 90)).save(out + '/big-progressive.jpg', progressive=True)\n", dir);
    std::string interlaced = dir + "/big-adam7.png";
    ProcessResult made = RunProgram("/usr/bin/convert", {"-size", "2000x1500", "gradient:red-blue", "-interlace", "PNG", interlaced});
    ASSERT_EQ(made.status, 0) << made.err;
    const struct {
        const char* file;
        bool png;
        const char* smallKb;
    } cases[] = {{"big-progressive.jpg", false, "16384"}, {"big-adam7.png", true, "8192"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> bytes = ReadWholeFile(dir + "/" + c.file);
        PlatformConfigureForTest("MEMORY_KB", c.smallKb);
        DecodedPicture small = c.png ? DecodePngBytes(bytes) : DecodeJpegBytes(bytes);
        EXPECT_EQ(small.status, LoadNoMemory);
        EXPECT_NE(small.reason.find("not enough memory"), std::string::npos) << small.reason;
        EXPECT_EQ(small.memoryKept, 0u);
        PlatformConfigureForTest("MEMORY_KB", "65536");
        DecodedPicture large = c.png ? DecodePngBytes(bytes) : DecodeJpegBytes(bytes);
        EXPECT_EQ(large.status, 0) << large.reason;
        EXPECT_EQ(large.rows, large.height);
        EXPECT_EQ(large.memoryKept, 0u);
    }
    PlatformResetForTest();
}

TEST_F(JpegTest, EachExifOrientationTurnsUprightAsPillowTurnsIt) {
    std::vector<std::string> files = MakeOrientedPhotos(ScratchDir());
    std::vector<PillowPicture> upright = RunPillow(files, true);
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE("orientation " + std::to_string(n));
        DecodedPicture have = DecodeJpegBytes(ReadWholeFile(files[n - 1]));
        ASSERT_EQ(have.status, 0) << have.reason;
        EXPECT_EQ(have.orientation, n);
        EXPECT_EQ(FirstDifference(TurnUpright(have), upright[n - 1]), "");
    }
}

TEST(ExifOrientationTest, DamagedOrMissingBlocksGiveOrientation1) {
    // "MM", 42, IFD0 at 8: one entry, tag 274, SHORT, count 1, value 6.
    std::vector<uint8_t> motorola = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 1, 18, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0};
    std::vector<uint8_t> intel = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 18, 1, 3, 0, 1, 0, 0, 0, 3, 0, 0, 0};
    std::vector<uint8_t> nine = motorola;
    nine[19] = 9;
    std::vector<uint8_t> cut(motorola.begin(), motorola.begin() + 16);
    std::vector<uint8_t> farDirectory = motorola;
    farDirectory[7] = 200;
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        uint16_t orientation;
    } cases[] = {{"big-endian", motorola, 6}, {"little-endian", intel, 3}, {"value 9", nine, 1},
                 {"entry cut short", cut, 1}, {"directory past the end", farDirectory, 1}, {"empty", {}, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(ReadExifOrientation(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.orientation) << c.what;
    }
}

TEST_F(JpegTest, CutShortStreamsShowWhatDecodedWithOneReason) {
    std::string dir = ScratchDir();
    RunPillowScript(
        "im = Image.radial_gradient('L').convert('RGB').resize((160, 120))\n"
        "im.save(out + '/baseline.jpg', quality=90)\n"
        "im.save(out + '/progressive.jpg', quality=90, progressive=True)\n",
        dir);
    std::vector<PillowPicture> whole = RunPillow({dir + "/baseline.jpg"});
    ASSERT_TRUE(whole[0].read);
    for (const char* file : {"baseline.jpg", "progressive.jpg"}) {
        SCOPED_TRACE(file);
        std::vector<uint8_t> bytes = ReadWholeFile(dir + "/" + file);
        bytes.resize(bytes.size() / 2);
        DecodedPicture have = DecodeJpegBytes(bytes);
        ASSERT_EQ(have.status, 0) << have.reason;
        EXPECT_NE(have.reason.find("JPEG cut short"), std::string::npos) << have.reason;
        if (std::string(file) == "baseline.jpg") {
            // One scan: the rows stop after the band of 16 rows the data ended in and the
            // band after it, which holds no data of its own; those above are the whole
            // picture's.
            EXPECT_GT(have.rows, 32);
            EXPECT_LT(have.rows, have.height);
            EXPECT_EQ(have.rows % 16, 0);
            EXPECT_NE(have.reason.find("the rest shows as colour 0"), std::string::npos) << have.reason;
            EXPECT_EQ(FirstDifference(have, whole[0], have.rows - 32), "");
        } else {
            EXPECT_EQ(have.rows, have.height) << "libjpeg finishes the picture from what its scans hold";
        }
        EXPECT_EQ(have.memoryKept, 0u);
    }
}

}  // namespace
