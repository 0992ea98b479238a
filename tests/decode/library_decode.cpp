// The PNG and JPEG decoders on bytes in memory, Pillow's decode of the same files, and
// the comparison of the two.
#include "tests/decode/library_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "decode/exif_orientation.h"
#include "decode/jpeg.h"
#include "decode/png.h"
#include "load/load.h"
#include "platform/dos.h"
#include "tests/support.h"

namespace {

// The decoders' open functions take a plain read function, so the bytes being read and the
// position in them are kept here instead of being passed along. Only one decode can run at a time,
// and the vector must outlive it because just its address is held.
const std::vector<uint8_t>* served = nullptr;
size_t servedAt = 0;

// Gives what is left when fewer than count bytes remain, then 0 for every later call. With 10
// bytes and servedAt at 8, a request for 4 returns 2 and the next returns 0.
uint32_t ReadServed(uint8_t* target, uint32_t count) {
    size_t left = served->size() - servedAt;
    uint32_t given = left < count ? static_cast<uint32_t>(left) : count;
    // An empty vector's data() may be null, which memcpy must not be given even for a length of 0.
    if (given != 0) std::memcpy(target, served->data() + servedAt, given);
    servedAt += given;
    return given;
}

// Runs one decoder over the bytes: opens, takes every row it gives, closes.
template <typename Open, typename Row, typename Close>
DecodedPicture Decode(const std::vector<uint8_t>& bytes, Open open, Row row, Close close, bool png) {
    // Each decode starts again at byte 0, whatever the one before it left unread.
    served = &bytes;
    servedAt = 0;
    // Cleared so that a reason left by an earlier decode is not reported for this one; for a JPEG
    // any leftover text would also count as a failure below.
    loadReason[0] = 0;
    // Measured before open and again after close, so the difference shows what the decoder did not
    // give back. It compares the largest free block, not the total of free memory.
    uint32_t freeBefore = DosLargestFreeBlock();
    DecodedPicture picture;
    picture.status = open(ReadServed);
    if (picture.status == 0) {
        picture.width = png ? pngState.image.width : jpegState.image.width;
        picture.height = png ? pngState.image.height : jpegState.image.height;
        // Indexed means one byte per pixel in a row: a palette index for PNG, a grey level for
        // JPEG. Otherwise a row holds three bytes per pixel.
        picture.indexed = png ? pngState.paletted != 0 : jpegState.grey != 0;
        picture.orientation = png ? pngState.image.orientation : jpegState.image.orientation;
        size_t pixels = static_cast<size_t>(picture.width) * picture.height;
        // Sized for the full height and zeroed, so a decode that stops early leaves black rows
        // below the last one given, and rows tells how many are real. A 4 x 3 picture takes 36
        // bytes, its row 2 starting at byte 24.
        picture.rgb.assign(3 * pixels, 0);
        std::vector<uint8_t> line(3 * static_cast<size_t>(picture.width) + 64);
        while (row(line.data())) {
            uint8_t* out = &picture.rgb[3 * static_cast<size_t>(picture.rows) * picture.width];
            for (int x = 0; x < picture.width; ++x) {
                if (!picture.indexed) {
                    std::memcpy(out + 3 * x, &line[3 * x], 3);
                } else if (png) {
                    std::memcpy(out + 3 * x, pngState.colours[line[x]], 3);
                } else {
                    std::memset(out + 3 * x, line[x], 3);
                }
            }
            ++picture.rows;
        }
        // Reached only after a successful open; a refused file shows in status instead. For a JPEG
        // a reason text counts as failure even when the flag is clear, while a PNG goes by its
        // flag alone.
        picture.failed = png ? pngState.image.failed != 0 : jpegState.image.failed != 0 || loadReason[0] != 0;
    }
    picture.reason = loadReason;
    close();
    picture.memoryKept = freeBefore - DosLargestFreeBlock();
    return picture;
}

}  // namespace

DecodedPicture DecodePngBytes(const std::vector<uint8_t>& bytes) {
    // The last argument picks which decoder's global state Decode reads, so it must agree with the
    // three functions passed.
    return Decode(bytes, OpenPng, DecodePngRow, ClosePng, true);
}

DecodedPicture DecodeJpegBytes(const std::vector<uint8_t>& bytes) {
    return Decode(bytes, OpenJpeg, DecodeJpegRow, CloseJpeg, false);
}

// Decodes all files in one Python run. Results are matched by position, not name: the third file's
// picture is read from 2.rgb, or its error text from 2.err.
std::vector<PillowPicture> RunPillow(const std::vector<std::string>& files, bool transpose) {
    // Upright and untransposed results have their own directories, since both number their files
    // from 0.
    std::string dir = ScratchDir() + "/pillow" + (transpose ? "-upright" : "");
    std::string script = std::string(SOURCE_DIR) + "/tests/decode/png_jpeg_oracle.py";
    ProcessResult made = RunProgram("/bin/mkdir", {"-p", dir});
    std::vector<std::string> args{script};
    if (transpose) args.push_back("--transpose");
    args.push_back(dir);
    args.insert(args.end(), files.begin(), files.end());
    ProcessResult run = RunProgram("/usr/bin/python3", args, {}, 900);
    // Not fatal, so the loop below still collects whatever pictures and error texts were written.
    EXPECT_EQ(run.status, 0) << made.err << run.err;
    std::vector<PillowPicture> pictures(files.size());
    for (size_t n = 0; n < files.size(); ++n) {
        std::string base = dir + "/" + std::to_string(n);
        std::ifstream in(base + ".rgb", std::ios::binary);
        if (!in) {
            std::ifstream error(base + ".err");
            std::stringstream text;
            text << error.rdbuf();
            pictures[n].error = text.str();
            continue;
        }
        std::string line;
        // The file opens with a text line holding width and height, and the raw pixels follow its
        // newline directly. The stream buffer iterators then take every byte, also those that
        // equal a space or newline, which formatted reading would skip.
        std::getline(in, line);
        std::istringstream(line) >> pictures[n].width >> pictures[n].height;
        pictures[n].rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        pictures[n].read = true;
    }
    return pictures;
}

// Returns an empty string when the pictures agree, else a description of the first mismatch in
// reading order. A negative rows, or one above the height, compares the whole picture; a smaller
// one limits the check to the top rows.
std::string FirstDifference(const DecodedPicture& have, const PillowPicture& want, int rows) {
    // Must come first: one offset, computed from have.width, indexes both pictures below.
    if (have.width != want.width || have.height != want.height) {
        return "size " + std::to_string(have.width) + " x " + std::to_string(have.height) + ", Pillow " +
               std::to_string(want.width) + " x " + std::to_string(want.height);
    }
    int compared = rows < 0 || rows > have.height ? have.height : rows;
    for (int y = 0; y < compared; ++y) {
        for (int x = 0; x < have.width; ++x) {
            size_t at = 3 * (static_cast<size_t>(y) * have.width + x);
            if (std::memcmp(&have.rgb[at], &want.rgb[at], 3) == 0) continue;
            char text[160];
            snprintf(text, sizeof text, "pixel (%d, %d): %d %d %d, Pillow %d %d %d", x, y, have.rgb[at],
                     have.rgb[at + 1], have.rgb[at + 2], want.rgb[at], want.rgb[at + 1], want.rgb[at + 2]);
            return text;
        }
    }
    return "";
}

std::vector<std::string> MakeOrientedPhotos(const std::string& dir, bool grey, int width, int height) {
    // Four patches of different colours, each a third of the width and half the height, mark the
    // corners, so every flip or turn gives a different picture. At width 48 they cover columns 0
    // to 15 and 32 to 47, with grey between. All eight files are saved from the same image and
    // differ only in Exif tag 274, the orientation. The noise is random, so two calls with a large
    // size give different pictures.
    const char* code =
        "import sys\n"
        "from PIL import Image\n"
        "w, h = int(sys.argv[3]), int(sys.argv[4])\n"
        "im = Image.new('RGB', (w, h), (128, 128, 128))\n"
        "for x, y, c in ((0, 0, (255, 0, 0)), (2 * w // 3, 0, (0, 255, 0)), (0, h // 2, (0, 0, 255)),\n"
        "                (2 * w // 3, h // 2, (255, 255, 0))):\n"
        "    im.paste(c, (x, y, x + w // 3, y + h // 2))\n"
        "if w > 48:\n"
        "    # Larger than the screen: every part of it differs from every other.\n"
        "    im = Image.blend(im, Image.effect_noise((w, h), 80).convert('RGB'), 0.5)\n"
        "if sys.argv[2] == 'grey':\n"
        "    im = im.convert('L')\n"
        "for n in range(1, 9):\n"
        "    exif = Image.Exif()\n"
        "    exif[274] = n\n"
        "    im.save('%s/orientation-%d.jpg' % (sys.argv[1], n), quality=95, exif=exif.tobytes())\n";
    // With -c, sys.argv[0] is "-c" itself, so the directory is argv[1] and the height argv[4].
    ProcessResult run = RunProgram("/usr/bin/python3", {"-c", code, dir, grey ? "grey" : "colour", std::to_string(width),
                                                      std::to_string(height)});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> files;
    for (int n = 1; n <= 8; ++n) files.push_back(dir + "/orientation-" + std::to_string(n) + ".jpg");
    return files;
}

// Mirrors left to right first and turns afterwards; the other order would give a different result
// for a single quarter turn. The orientation field is copied unchanged, so turning the result
// again would turn it twice.
DecodedPicture TurnUpright(const DecodedPicture& picture) {
    ExifTurn turn = ExifOrientationTurn(picture.orientation);
    DecodedPicture out = picture;
    if (turn.flip) {
        for (int y = 0; y < out.height; ++y) {
            for (int x = 0; x < out.width; ++x) {
                // Reads from the untouched input, because mirroring within out would overwrite
                // pixels still needed for the right half.
                std::memcpy(&out.rgb[3 * (static_cast<size_t>(y) * out.width + x)],
                            &picture.rgb[3 * (static_cast<size_t>(y) * out.width + out.width - 1 - x)], 3);
            }
        }
    }
    for (uint16_t n = 0; n < turn.quarterTurns; ++n) {
        // A quarter turn clockwise: the old row y becomes the new column height - 1 - y.
        DecodedPicture turned = out;
        // Width and height change places with each turn. In a picture 2 wide and 3 high, pixel (1,
        // 0) lands in row 1, column 2 of one 3 wide and 2 high.
        turned.width = out.height;
        turned.height = out.width;
        for (int y = 0; y < out.height; ++y) {
            for (int x = 0; x < out.width; ++x) {
                std::memcpy(&turned.rgb[3 * (static_cast<size_t>(x) * turned.width + (out.height - 1 - y))],
                            &out.rgb[3 * (static_cast<size_t>(y) * out.width + x)], 3);
            }
        }
        out = turned;
    }
    return out;
}

std::string PngFixture(const std::string& name) {
    // The fixtures are generated once, on the first call, and later calls in the same process only
    // build a path. An empty name gives the directory itself.
    static const std::string dir = [] {
        std::string made = ScratchDir() + "/png-fixtures";
        std::filesystem::create_directories(made);
        ProcessResult run = RunProgram("/usr/bin/python3", {std::string(SOURCE_DIR) + "/tests/decode/png_fixtures.py", made});
        EXPECT_EQ(run.status, 0) << run.err;
        return made;
    }();
    return dir + "/" + name;
}

void ExpectEveryPngLayoutMatchesPillow() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(PngFixture(""))) {
        std::string name = entry.path().filename().string();
        // Names of layout fixtures start with a digit, the PNG colour type; others, such as
        // whole.png, are left out.
        if (name[0] >= '0' && name[0] <= '9') files.push_back(entry.path().string());
    }
    // Directory order is unspecified; sorting gives the same order on each run.
    std::sort(files.begin(), files.end());
    // Guards against a generator that wrote too few files, which the loop would otherwise pass
    // over in silence.
    ASSERT_EQ(files.size(), 156u);
    std::vector<PillowPicture> pillow = RunPillow(files);
    for (size_t n = 0; n < files.size(); ++n) {
        std::string name = std::filesystem::path(files[n]).filename().string();
        SCOPED_TRACE(name);
        ResetMachine();
        DecodedPicture have = DecodePngBytes(ReadWholeFile(files[n]));
        ASSERT_EQ(have.status, 0) << have.reason;
        ASSERT_TRUE(pillow[n].read) << pillow[n].error;
        EXPECT_EQ(have.rows, have.height);
        EXPECT_FALSE(have.failed) << have.reason;
        EXPECT_EQ(have.indexed, name[0] == '3') << "palette images, and only they, come as indices";
        // Pillow cuts 16-bit colour to 8 bits before it compares it with the tRNS colour,
        // which keeps 16: the key pixel (0, 0) alone is black here, as the file says.
        if (name.rfind("2-16-trns", 0) == 0) {
            // Exempts this one pixel by copying Pillow's value over it; all the others are still
            // compared.
            have.rgb[0] = pillow[n].rgb[0], have.rgb[1] = pillow[n].rgb[1], have.rgb[2] = pillow[n].rgb[2];
        }
        EXPECT_EQ(FirstDifference(have, pillow[n]), "");
        EXPECT_EQ(have.memoryKept, 0u);
    }
}

std::vector<RefusedPng> PngHeadersNotRead() {
    // Offsets into a PNG: 8 signature bytes, 4 of chunk length and 4 of chunk type put the
    // big-endian width at 16 to 19, the height at 20 to 23 and the colour type at 25. The height
    // stays 48, hence "32768 x 48" below.
    std::vector<uint8_t> png = ReadWholeFile(PngFixture("whole.png"));
    std::vector<uint8_t> badType = png;
    badType[25] = 1;   // colour type 1 does not exist
    std::vector<uint8_t> wide = png;
    wide[16] = 0, wide[17] = 0, wide[18] = 0x80, wide[19] = 0;   // 32768 pixels across
    return {
        {"signature alone", std::vector<uint8_t>(png.begin(), png.begin() + 8), "cut short in its header"},
        {"text", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}, "cut short in its header"},
        {"colour type 1", badType, "not a PNG this viewer reads"},
        {"too wide", wide, "32768 x 48"},
    };
}

void ExpectPngsRefused(const std::vector<RefusedPng>& cases) {
    for (const RefusedPng& c : cases) {
        SCOPED_TRACE(c.what);
        ResetMachine();
        DecodedPicture have = DecodePngBytes(c.bytes);
        EXPECT_EQ(have.status, LoadBadFile);
        EXPECT_NE(have.reason.find(c.reasonHas), std::string::npos) << have.reason;
        // A refusal must also give back whatever open had allocated.
        EXPECT_EQ(have.memoryKept, 0u);
    }
}

// The code runs after the prelude, so it can use sys, Image and out, and must start unindented. A
// failed ASSERT leaves only this function; the calling test goes on unless it checks for fatal
// failures.
void RunPillowScript(const std::string& code, const std::string& dir) {
    ProcessResult run = RunProgram("/usr/bin/python3", {"-c", "import sys\nfrom PIL import Image\nout = sys.argv[1]\n" + code, dir});
    ASSERT_EQ(run.status, 0) << run.err;
}
