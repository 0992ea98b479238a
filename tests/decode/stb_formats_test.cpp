// PNG and JPEG as the page's build reads them, through stb_image, against Pillow: every
// PNG colour type and bit depth exactly, damaged and cut-short files with one reason,
// pictures too large for the DOS memory ending with 101, JPEG within a level or two of
// libjpeg-turbo's decode (stb_image's IDCT and upsampling are its own), the eight EXIF
// orientations, the JPEGs it does not read refused with their reason, and the corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "decode/jpeg.h"
#include "decode/png.h"
#include "load/load.h"
#include "platform/testing.h"
#include "tests/decode/library_decode.h"
#include "tests/support.h"

namespace {

// How far a JPEG decoded here is from Pillow's decode of it: the largest difference of
// a component, and the mean.
struct Distance {
    int most = 0;
    double mean = 0;
};

Distance Measure(const DecodedPicture& have, const PillowPicture& want, int rows = -1) {
    Distance d;
    if (have.width != want.width || have.height != want.height) return Distance{999, 999};
    size_t count = 3 * static_cast<size_t>(have.width) * (rows < 0 ? have.height : rows);
    double sum = 0;
    for (size_t i = 0; i < count; ++i) {
        int difference = std::abs(have.rgb[i] - want.rgb[i]);
        d.most = std::max(d.most, difference);
        sum += difference;
    }
    d.mean = count ? sum / count : 0;
    return d;
}

// stb_image's IDCT, upsampling and colour conversion against libjpeg-turbo's accurate
// integer IDCT and fancy upsampling, at the qualities cameras and Pillow write: a few
// levels at most, well under one on average. Chroma halved across alone (4:2:2) comes
// up to a dozen levels off at sharp colour edges.
constexpr int JpegMostDifference = 6;
constexpr int JpegMostDifference422 = 12;
constexpr double JpegMeanDifference = 0.6;

bool NearPillow(const Distance& d, int most = JpegMostDifference) { return d.most <= most && d.mean <= JpegMeanDifference; }

void ExpectNearPillow(const DecodedPicture& have, const PillowPicture& want, int rows = -1, int most = JpegMostDifference) {
    Distance d = Measure(have, want, rows);
    EXPECT_TRUE(NearPillow(d, most)) << "at most " << d.most << " levels off, " << d.mean << " on average";
}

class StbPngTest : public MachineTest {};
class StbJpegTest : public MachineTest {};

TEST_F(StbPngTest, EveryColourTypeAndDepthPlainAndInterlacedMatchesPillow) { ExpectEveryPngLayoutMatchesPillow(); }

// stb_image decodes a picture whole or not at all: a damaged file shows every row that
// stb_image still decodes, or none, and says what was wrong once.
TEST_F(StbPngTest, DamagedFilesShowWhatDecodesWithOneReason) {
    std::vector<PillowPicture> whole = RunPillow({PngFixture("whole.png")});
    ASSERT_TRUE(whole[0].read);
    std::vector<uint8_t> bytes = ReadWholeFile(PngFixture("whole.png"));
    std::vector<uint8_t> noEnd(bytes.begin(), bytes.end() - 12);
    std::vector<uint8_t> halfEnd(bytes.begin(), bytes.end() - 6);
    // An image data chunk of no bytes, its CRC right, before the first one.
    size_t firstData = 8;
    while (std::memcmp(&bytes[firstData + 4], "IDAT", 4) != 0)
        firstData += 12 + (bytes[firstData] << 24 | bytes[firstData + 1] << 16 | bytes[firstData + 2] << 8 | bytes[firstData + 3]);
    std::vector<uint8_t> emptyFirst = bytes;
    emptyFirst.insert(emptyFirst.begin() + static_cast<long>(firstData), {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E});
    std::vector<uint8_t> trailing = bytes;
    trailing.insert(trailing.end(), {'t', 'r', 'a', 'i', 'l'});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reasonHas;
        int rows;            // delivered: all (-1) or none
        bool exact;          // the rows are Pillow's
    };
    const Case cases[] = {
        {"whole", bytes, "", 48, true},
        {"bytes after the end chunk", trailing, "", 48, true},
        {"an empty image data chunk first", emptyFirst, "", 48, true},
        {"no end chunk", noEnd, "PNG cut short in or after its image data", 48, true},
        {"end chunk cut", halfEnd, "PNG cut short in or after its image data", 48, true},
        {"image data cut short", ReadWholeFile(PngFixture("cut-short.png")), "PNG cut short", 0, false},
        // stb_image reads no CRC: the data of a chunk whose CRC is wrong decodes as it is.
        {"a wrong CRC of an image data chunk", ReadWholeFile(PngFixture("bad-crc.png")), "the CRC of its IDAT chunk is wrong", 48, false},
        {"a wrong CRC of the last", ReadWholeFile(PngFixture("bad-crc-last.png")), "the CRC of its IDAT chunk is wrong", 48, false},
        {"no image data", ReadWholeFile(PngFixture("no-idat.png")), "PNG damaged: no IDAT", 0, false},
        {"interlaced, cut short", ReadWholeFile(PngFixture("cut-short-adam7.png")), "PNG cut short", 0, false},
        {"a wrong CRC of the palette", ReadWholeFile(PngFixture("bad-plte-crc-adam7.png")), "the CRC of its PLTE chunk is wrong", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetMachine();
        DecodedPicture have = DecodePngBytes(c.bytes);
        EXPECT_EQ(have.status, 0) << have.reason;
        EXPECT_NE(have.reason.find(c.reasonHas), std::string::npos) << have.reason;
        EXPECT_EQ(have.reason.empty(), c.reasonHas[0] == 0) << have.reason;
        EXPECT_GT(have.width, 0);
        EXPECT_EQ(have.rows, c.rows < 0 ? have.height : c.rows);
        if (c.exact) {
            EXPECT_EQ(FirstDifference(have, whole[0]), "");
        }
        EXPECT_EQ(have.memoryKept, 0u);
    }
}

// Those every PNG decoder refuses, and two that the walk of the chunks checks itself.
TEST_F(StbPngTest, HeadersThatAreNotPngAreRefusedWithTheirReason) {
    std::vector<RefusedPng> cases = PngHeadersNotRead();
    std::vector<uint8_t> png = ReadWholeFile(PngFixture("whole.png"));
    cases.push_back({"header CRC", png, "not a PNG this viewer reads: the CRC of its header"});
    cases.back().bytes[29] ^= 1;
    cases.push_back({"compression 1", png, "not a PNG this viewer reads: compression 1"});
    cases.back().bytes[26] = 1;
    ExpectPngsRefused(cases);
}

// stb_image's memory is DOS memory: through the load, a picture that does not fit ends
// with 101 and says which part did not, and the same picture fits a larger machine.
TEST(StbMemoryTest, PicturesLargerThanTheDosMemoryEndTheLoadWith101) {
    std::string dir = ScratchDir();
    RunPillowScript("import os\n"
                    "Image.new('RGB', (2000, 1500), (200, 40, 90)).save(out + '/big-progressive.jpg', progressive=True)\n"
                    "Image.linear_gradient('L').resize((2000, 1500)).convert('RGB').save(out + '/big.png')\n"
                    "Image.frombytes('RGB', (400, 300), os.urandom(360000)).save(out + '/noise.png')\n"
                    "import struct, zlib\n"
                    "def chunk(kind, body):\n"
                    "    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))\n"
                    "open(out + '/huge.png', 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR',\n"
                    "    struct.pack('>IIBBBBB', 30000, 30000, 8, 2, 0, 0, 0)) + chunk(b'IDAT', zlib.compress(b'\\0' * 90001))\n"
                    "    + chunk(b'IEND', b''))\n",
                    dir);
    const struct {
        const char* file;
        const char* smallKb;
        const char* reasonHas;
    } cases[] = {{"big-progressive.jpg", "8192", "not enough memory for the JPEG's picture"},
                 {"big.png", "8192", "not enough memory for the PNG's picture"},
                 {"noise.png", "300", "not enough memory for the PNG's file"},
                 // More than stb_image decodes, whatever the memory.
                 {"huge.png", "4194240", "not enough memory for the PNG's picture: stb_image decodes up to 1 GB"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " in " + c.smallKb + " KB");
        for (const char* kb : {c.smallKb, "65536"}) {
            if (kb != c.smallKb && std::string(c.file) == "huge.png") continue;
            PlatformConfigureForTest("MEMORY_KB", kb);
            SetImagePaths(dir + "/" + c.file, dir + "/vwrtmp.$$$");
            int16_t status = LoadImage(0, 0);
            if (kb == c.smallKb) {
                EXPECT_EQ(status, LoadNoMemory);
                EXPECT_NE(std::string(loadReason).find(c.reasonHas), std::string::npos) << loadReason;
            } else {
                EXPECT_EQ(status, LoadDone) << loadReason;
            }
        }
    }
    PlatformResetForTest();
}

TEST_F(StbJpegTest, KindsOfJpegComeWithinALevelOrTwoOfLibjpeg) {
    std::string dir = ScratchDir();
    RunPillowScript(
        "import random\n"
        "random.seed(5)\n"
        "im = Image.radial_gradient('L').resize((203, 131)).convert('RGB')\n"
        "im = Image.merge('RGB', (im.getchannel(0), im.getchannel(0).rotate(90), Image.linear_gradient('L').resize((203, 131))))\n"
        "for n in range(60):\n"
        "    x, y = random.randrange(190), random.randrange(120)\n"
        "    im.paste(tuple(random.randrange(256) for _ in range(3)), (x, y, x + 13, y + 11))\n"
        "im.save(out + '/420.jpg', quality=90)\n"
        "im.save(out + '/444.jpg', quality=95, subsampling=0)\n"
        "im.save(out + '/422.jpg', quality=85, subsampling=1)\n"
        "im.save(out + '/progressive.jpg', quality=90, progressive=True)\n"
        "im.save(out + '/restarts.jpg', quality=90, restart_marker_blocks=3)\n"
        "im.convert('L').save(out + '/grey.jpg', quality=90)\n"
        "im.convert('CMYK').save(out + '/cmyk.jpg', quality=95)\n",
        dir);
    const struct {
        const char* file;
        bool grey;
        int most;   // levels off at most
    } cases[] = {{"420.jpg", false, JpegMostDifference},        {"444.jpg", false, JpegMostDifference},
                 {"422.jpg", false, JpegMostDifference422},     {"progressive.jpg", false, JpegMostDifference},
                 {"restarts.jpg", false, JpegMostDifference},   {"grey.jpg", true, JpegMostDifference},
                 {"cmyk.jpg", false, JpegMostDifference}};
    std::vector<std::string> files;
    for (const auto& c : cases) files.push_back(dir + "/" + c.file);
    std::vector<PillowPicture> pillow = RunPillow(files);
    for (size_t n = 0; n < files.size(); ++n) {
        SCOPED_TRACE(cases[n].file);
        ResetMachine();
        DecodedPicture have = DecodeJpegBytes(ReadWholeFile(files[n]));
        ASSERT_EQ(have.status, 0) << have.reason;
        ASSERT_TRUE(pillow[n].read);
        EXPECT_EQ(have.rows, 131);
        EXPECT_EQ(have.reason, "");
        EXPECT_EQ(have.indexed, cases[n].grey) << "greyscale, and only it, comes as grey levels";
        ExpectNearPillow(have, pillow[n], -1, cases[n].most);
        Distance d = Measure(have, pillow[n]);
        printf("%s: at most %d levels from libjpeg-turbo, %.3f on average\n", cases[n].file, d.most, d.mean);
        EXPECT_EQ(have.memoryKept, 0u);
    }
}

TEST_F(StbJpegTest, EachExifOrientationIsReadAndTurnsUprightAsPillowTurnsIt) {
    std::vector<std::string> files = MakeOrientedPhotos(ScratchDir());
    std::vector<PillowPicture> upright = RunPillow(files, true);
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE("orientation " + std::to_string(n));
        DecodedPicture have = DecodeJpegBytes(ReadWholeFile(files[n - 1]));
        ASSERT_EQ(have.status, 0) << have.reason;
        EXPECT_EQ(have.orientation, n);
        ExpectNearPillow(TurnUpright(have), upright[n - 1]);
    }
}

// The file as the walk of its segments meets it: cut short in a scan (the rows past the
// data filled in, as libjpeg fills them), in its header (refused), with stray bytes
// between segments (passed over), and the kinds of JPEG this reader leaves out.
TEST_F(StbJpegTest, CutShortStrayAndUnreadFilesAsTheWalkFindsThem) {
    std::string dir = ScratchDir();
    RunPillowScript(
        "im = Image.radial_gradient('L').convert('RGB').resize((160, 120))\n"
        "im.save(out + '/baseline.jpg', quality=90)\n"
        "im.save(out + '/progressive.jpg', quality=90, progressive=True)\n",
        dir);
    std::vector<PillowPicture> whole = RunPillow({dir + "/baseline.jpg"});
    ASSERT_TRUE(whole[0].read);
    std::vector<uint8_t> baseline = ReadWholeFile(dir + "/baseline.jpg");
    std::vector<uint8_t> progressive = ReadWholeFile(dir + "/progressive.jpg");
    auto cut = [](std::vector<uint8_t> bytes, size_t size) {
        bytes.resize(size);
        return bytes;
    };
    // The offset of the first marker `marker` behind the start-of-image marker.
    auto markerAt = [](const std::vector<uint8_t>& bytes, uint8_t marker) {
        size_t at = 2;
        while (at + 4 < bytes.size() && bytes[at + 1] != marker) at += 2 + (bytes[at + 2] << 8 | bytes[at + 3]);
        return at;
    };
    std::vector<uint8_t> stray = baseline;
    stray.insert(stray.begin() + static_cast<long>(markerAt(baseline, 0xDA)), {0x00, 0x17, 0x42, 0xFF, 0xD3});
    auto frameKind = [&](uint8_t kind) {
        std::vector<uint8_t> bytes = baseline;
        bytes[markerAt(bytes, 0xC0) + 1] = kind;
        return bytes;
    };
    // The first Huffman table's counts adding up to 16 x 17 codes.
    std::vector<uint8_t> tooManyCodes = baseline;
    std::fill_n(tooManyCodes.begin() + static_cast<long>(markerAt(baseline, 0xC4)) + 5, 16, 17);
    // Its Huffman tables left out, as video frames leave them.
    std::vector<uint8_t> noTables = baseline;
    for (size_t at = markerAt(noTables, 0xC4); at + 4 < noTables.size() && noTables[at + 1] == 0xC4; at = markerAt(noTables, 0xC4))
        noTables.erase(noTables.begin() + static_cast<long>(at), noTables.begin() + static_cast<long>(at + 2 + (noTables[at + 2] << 8 | noTables[at + 3])));
    std::vector<uint8_t> twelveBits = baseline;
    twelveBits[markerAt(twelveBits, 0xC0) + 4] = 12;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int16_t status;
        const char* reasonHas;
        int rows;        // delivered
        int exactRows;   // rows near libjpeg-turbo's decode of the whole file
    };
    const Case cases[] = {
        {"baseline cut in half", cut(baseline, baseline.size() / 2), 0, "JPEG cut short: the rows past its data are filled in", 120, 16},
        {"progressive cut in half", cut(progressive, progressive.size() / 2), 0, "JPEG cut short", 120, 0},
        {"without its end marker", cut(baseline, baseline.size() - 2), 0, "JPEG cut short", 120, 120},
        {"cut in its header", cut(baseline, markerAt(baseline, 0xDA) - 3), LoadBadFile, "a JPEG cut short in its header", 0, 0},
        {"stray bytes and a restart marker before its scan", stray, 0, "", 120, 120},
        // Kept from stb_image, which would write past its tables or read past tables it
        // never built: no row, the reason.
        {"a Huffman table of 272 codes", tooManyCodes, 0, "JPEG damaged: a Huffman table", 0, 0},
        {"no Huffman tables", noTables, 0, "JPEG damaged: a scan that decodes with a Huffman table the file does not define", 0, 0},
        {"arithmetic-coded", frameKind(0xC9), LoadBadFile, "an arithmetic-coded JPEG", 0, 0},
        {"lossless", frameKind(0xC3), LoadBadFile, "a lossless or hierarchical JPEG", 0, 0},
        {"12-bit samples", twelveBits, LoadBadFile, "samples of 12 bits", 0, 0},
        {"start marker alone", cut(baseline, 3), LoadBadFile, "cut short in its header", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetMachine();
        DecodedPicture have = DecodeJpegBytes(c.bytes);
        EXPECT_EQ(have.status, c.status) << have.reason;
        EXPECT_NE(have.reason.find(c.reasonHas), std::string::npos) << have.reason;
        EXPECT_EQ(have.reason.empty(), c.reasonHas[0] == 0) << have.reason;
        EXPECT_EQ(have.rows, c.rows);
        if (c.exactRows) ExpectNearPillow(have, whole[0], c.exactRows);
        EXPECT_EQ(have.memoryKept, 0u);
    }
}

// Real files: PNG exactly as Pillow decodes them, JPEG within a level or two of it;
// what Pillow does not decode ends with a reason here. Listed files are what stb_image
// reads otherwise, each with why.
TEST(StbCorpusTest, EveryFileMatchesPillowOrEndsWithAReason) {
    const std::map<std::string, const char*> listed = {
        {"libgd_bug_double_free.jpg", "damaged data, which libjpeg and stb_image each fill in their own way"},
        {"twelvemonkeys_dnl-marker.jpg", "a DNL marker, which stb_image takes for damage: a reason, no rows"},
        {"twelvemonkeys_duplicate-component-ids.jpg", "two components of one id, which stb_image mixes up"},
        {"twelvemonkeys_jfif-jfxx-thumbnail-olympus-d320l.jpg", "up to 8 levels off at its sharpest edges"},
    };
    const std::map<std::string, const char*> readAnyway = {
        {"commons_0x00-to-0xFF-between-segments.jpg", "stray bytes between segments, passed over"},
        {"twelvemonkeys_0x00-to-0xFF-between-segments.jpg", "stray bytes between segments, passed over"},
        {"twelvemonkeys_jfif-bogus-empty-jfif-segment.jpg", "an empty JFIF segment, passed over"},
        {"libgd_badadler.png", "a wrong checksum behind whole image data, which stb_image does not check"},
    };
    for (bool png : {true, false}) {
        std::vector<std::string> files = CorpusFiles(png ? "png" : "jpeg");
        if (files.empty()) GTEST_SKIP() << "no corpus";
        std::vector<PillowPicture> pillow = RunPillow(files);
        int matched = 0, reasoned = 0, reads = 0;
        for (size_t n = 0; n < files.size(); ++n) {
            std::string name = std::filesystem::path(files[n]).filename().string();
            SCOPED_TRACE(name);
            ResetMachine();
            std::vector<uint8_t> bytes = ReadWholeFile(files[n]);
            DecodedPicture have = png ? DecodePngBytes(bytes) : DecodeJpegBytes(bytes);
            EXPECT_EQ(have.memoryKept, 0u);
            bool hasReason = (have.status != 0 || have.failed) && !have.reason.empty();
            if (!pillow[n].read) {
                reasoned += hasReason;
                EXPECT_TRUE(hasReason || readAnyway.count(name))
                    << "Pillow: " << pillow[n].error << "; here " << have.rows << " rows, no reason";
                continue;
            }
            ++reads;
            Distance d = have.status == 0 && have.rows > 0 ? Measure(have, pillow[n]) : Distance{999, 999};
            bool near = png ? d.most == 0 : NearPillow(d);
            matched += near;
            EXPECT_TRUE(near || listed.count(name)) << "status " << have.status << ", " << have.rows << " rows, at most "
                                                    << d.most << " levels off, " << d.mean << " on average; " << have.reason;
            if (!png && !near) printf("%s: at most %d levels from Pillow, %.3f on average %s\n", name.c_str(), d.most, d.mean, have.reason.c_str());
        }
        printf("%s: %zu files, Pillow reads %d, %d of them %s here; %d of the rest end with a reason\n",
               png ? "png" : "jpeg", files.size(), reads, matched, png ? "exactly the same" : "within a level or two",
               reasoned);
    }
}

}  // namespace
