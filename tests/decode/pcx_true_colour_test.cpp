// PCX files of three planes of 8 bits (and four, the fourth ignored): the rows the
// decoder hands over as true colour, against Pillow's decode of the same files: one
// Pillow writes, one of four planes written here from the same pixels, and the
// corpus's real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "decode/pcx.h"
#include "load/load.h"
#include "image/row_store.h"
#include "tests/decode/true_colour_rows.h"
#include "tests/support.h"

namespace {

// For each file named, path.rgb: "<width> <height>\n" and Pillow's red, green, blue. With
// --make DIR it first writes DIR/pillow.pcx (37 x 9, odd so each plane line has a pad
// byte) and DIR/four.pcx, the same pixels in four planes, the fourth all 0xAA, each byte
// a run of one.
const char* Script = R"(
import sys
from PIL import Image
args = sys.argv[1:]
if args[0] == '--make':
    out = args[1]
    args = args[2:]
    image = Image.new('RGB', (37, 9))
    image.putdata([((x * 7 + y * 29) % 256, (x * 13) % 256, (255 - y * 25 - x) % 256)
                   for y in range(9) for x in range(37)])
    image.save(out + '/pillow.pcx')
    header = bytearray(128)
    header[0:4] = bytes((10, 5, 1, 8))
    header[8:10] = (36).to_bytes(2, 'little')
    header[10:12] = (8).to_bytes(2, 'little')
    header[65] = 4
    header[66:68] = (38).to_bytes(2, 'little')
    data = bytearray()
    for y in range(9):
        for plane in range(4):
            for x in range(38):
                v = image.getpixel((x, y))[plane] if plane < 3 and x < 37 else 0xAA
                data += bytes((0xC1, v))
    open(out + '/four.pcx', 'wb').write(bytes(header + data))
    image.save(out + '/four.png')
for path in args:
    source = path[:-4] + '.png' if path.endswith('four.pcx') else path
    image = Image.open(source).convert('RGB')
    with open(path + '.rgb', 'wb') as f:
        f.write(b'%d %d\n' % image.size)
        f.write(image.tobytes())
)";

struct Reference {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

Reference ReadReference(const std::string& path) {
    Reference reference;
    std::ifstream in(path + ".rgb", std::ios::binary);
    std::string line;
    std::getline(in, line);
    std::istringstream(line) >> reference.width >> reference.height;
    reference.rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return reference;
}

TEST(PcxTrueColourTest, ThreeAndFourPlanesOfEightBitsMatchPillow) {
    std::string dir = ScratchDir();
    std::ofstream(dir + "/pillow.py") << Script;
    std::vector<std::string> files = {dir + "/pillow.pcx", dir + "/four.pcx"};
    for (const char* name : {"commons_3plane8bppCompressed.pcx", "allegro5_mask.pcx", "sdlimage_sample.pcx"}) {
        std::string real = CorpusPath(std::string("pcx/") + name);
        if (!real.empty()) files.push_back(real);
    }
    // The corpus is read only: its files are read in place through links.
    std::vector<std::string> args = {dir + "/pillow.py", "--make", dir};
    for (size_t i = 0; i < files.size(); ++i) {
        if (i >= 2) {
            std::string link = dir + "/corpus" + std::to_string(i) + ".pcx";
            std::filesystem::create_symlink(files[i], link);
            files[i] = link;
        }
        args.push_back(files[i]);
    }
    ProcessResult run = RunProgram("/usr/bin/python3", args, {}, 120);
    if (run.status != 0) GTEST_SKIP() << "Pillow does not run here: " << run.err;

    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        Reference reference = ReadReference(file);
        HandedOver rows = HandOverRows(file, FormatPcx, 1);   // a second pass after a rewind
        ASSERT_STREQ(LoadStatusName(rows.status), LoadStatusName(LoadDone));
        ASSERT_EQ(rows.width, reference.width);
        ASSERT_EQ(rows.height, reference.height);
        EXPECT_EQ(imageInfo.bitsPerPixel, 24);
        size_t differ = 0;
        for (size_t i = 0; i < rows.rgb.size(); ++i) differ += rows.rgb[i] != reference.rgb[i];
        EXPECT_EQ(differ, 0u) << "of " << rows.rgb.size() << " bytes";
    }
}

}  // namespace

namespace {

// A true-colour scan line past 65535 bytes: 25000 pixels in runs of 50.
TEST(PcxTrueColourTest, WideScanLinesKeepTheirPlanesApart) {
    const int width = 25000;
    std::vector<uint8_t> file(128, 0);
    file[0] = 10;
    file[1] = 5;
    file[2] = 1;
    file[3] = 8;
    file[8] = static_cast<uint8_t>((width - 1) & 0xFF);
    file[9] = static_cast<uint8_t>((width - 1) >> 8);
    file[65] = 3;
    file[66] = static_cast<uint8_t>(width & 0xFF);
    file[67] = static_cast<uint8_t>(width >> 8);
    for (int plane = 0; plane < 3; ++plane) {
        for (int x = 0; x < width; x += 50) {
            file.push_back(0xC0 | 50);
            file.push_back(static_cast<uint8_t>(plane * 60 + x / 50 % 60));
        }
    }
    std::string path = WriteScratchFile("wide.pcx", file);
    HandedOver rows = HandOverRows(path, FormatPcx);
    ASSERT_STREQ(LoadStatusName(rows.status), LoadStatusName(LoadDone));
    for (int x = 0; x < width; x += 4999) {
        for (int plane = 0; plane < 3; ++plane)
            EXPECT_EQ(rows.rgb[3 * x + plane], plane * 60 + x / 50 % 60) << x << " plane " << plane;
    }
}

}  // namespace
