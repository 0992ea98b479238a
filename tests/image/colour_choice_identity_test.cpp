// The program's colour choice and mapping against the plain reference beside the tests:
// the same colours, in the same order, and the same index for every pixel, over pictures
// of every kind the choice meets.
#include <cstring>
#include <string>
#include <vector>

#include "image/colour_choice.h"
#include "tests/image/colour_choice_reference.h"
#include "tests/support.h"

namespace {

struct RgbPicture {
    std::string name;
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;   // rows top first
};

// A small deterministic noise, so that pictures have the grain of a photo.
uint32_t Noise(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

uint8_t Byte(int value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

RgbPicture Make(const std::string& name, int width, int height, uint32_t (*pixel)(int x, int y)) {
    RgbPicture picture{name, width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t c = pixel(x, y);
            picture.rgb.push_back(static_cast<uint8_t>(c >> 16));
            picture.rgb.push_back(static_cast<uint8_t>(c >> 8));
            picture.rgb.push_back(static_cast<uint8_t>(c));
        }
    return picture;
}

uint32_t Rgb(int red, int green, int blue) { return uint32_t{Byte(red)} << 16 | uint32_t{Byte(green)} << 8 | Byte(blue); }

// Sky, a hill and grain: some thousands of colours at 6 bits.
uint32_t PhotoLike(int x, int y) {
    int grain = static_cast<int>(Noise(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 1) % 13) - 6;
    bool hill = y > 120 + 30 * ((x * 7 / 50) % 5 - 2);
    if (hill) return Rgb(60 + x / 5 + grain, 110 + y / 4 + grain, 40 + grain);
    return Rgb(90 + y / 2 + grain, 140 + y / 3 + grain, 230 - y / 5 + grain);
}
// Wide grain over every hue: more than 16,384 colours, so the choice works on cells.
uint32_t ManyColours(int x, int y) {
    uint32_t n = Noise(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 2);
    return Rgb(x * 255 / 639 + static_cast<int>(n % 41) - 20, y * 255 / 479 + static_cast<int>(n >> 8 & 31) - 16,
               static_cast<int>(n >> 16 & 255));
}
// 257 colours: one more than the choice keeps as they are.
uint32_t TwoHundredFiftySeven(int x, int y) {
    int i = (x + 17 * y) % 257;
    return Rgb(i * 4 % 256, 255 - i, i * 37 % 256);
}
// 200 colours: the picture's own.
uint32_t TwoHundred(int x, int y) {
    int i = (x * 7 + y * 13) % 200;
    return Rgb(i + 3, 255 - i, (i * 37) % 256);
}
// Greys: every point on the lightness axis, alike in both opponent ones.
uint32_t GreyRamp(int x, int) { return Rgb(x, x, x); }
uint32_t NoisyGreys(int x, int y) {
    int grey = x + static_cast<int>(Noise(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 3) % 9) - 4;
    return Rgb(grey, grey, grey);
}

// A page of the thumbnail index: 20 thumbnails of 112 x 84, each the block means of a
// 640 x 480 picture of 256 colours in stripes, as the index shrinks them.
RgbPicture IndexPage() {
    RgbPicture page{"the index page", 112, 84 * 20, {}};
    for (int seed = 0; seed < 20; ++seed) {
        uint8_t colours[256][3];
        for (int i = 0; i < 256; ++i) {
            colours[i][0] = static_cast<uint8_t>((255 - i) >> 2);
            colours[i][1] = static_cast<uint8_t>(((i * 9 + seed) & 0xFF) >> 2);
            colours[i][2] = static_cast<uint8_t>(((i * 5 + seed * 40) & 0xFF) >> 2);
        }
        for (int ty = 0; ty < 84; ++ty)
            for (int tx = 0; tx < 112; ++tx) {
                int x0 = tx * 640 / 112, x1 = (tx + 1) * 640 / 112, y0 = ty * 480 / 84, y1 = (ty + 1) * 480 / 84;
                uint32_t sum[3] = {0, 0, 0}, n = 0;
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x, ++n) {
                        int index = (x * (seed % 3 + 1) / 4 + y / (seed % 4 + 1)) & 0xFF;
                        for (int c = 0; c < 3; ++c) sum[c] += colours[index][c];
                    }
                for (int c = 0; c < 3; ++c) page.rgb.push_back(static_cast<uint8_t>((sum[c] * 255 / 63 + n / 2) / n));
            }
    }
    return page;
}

// An uncompressed 24-bit bitmap of the corpus (rows bottom first, padded to 4 bytes).
RgbPicture ReadBmp24(const std::string& path) {
    RgbPicture picture{path.substr(path.rfind('/') + 1), 0, 0, {}};
    std::vector<uint8_t> file = ReadWholeFile(path);
    auto at32 = [&](size_t i) { return static_cast<int32_t>(file[i] | file[i + 1] << 8 | file[i + 2] << 16 | file[i + 3] << 24); };
    if (file.size() < 54 || file[28] != 24) return picture;
    int32_t offset = at32(10), width = at32(18), height = at32(22);
    size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    if (width <= 0 || height <= 0 || static_cast<size_t>(offset) + rowBytes * static_cast<size_t>(height) > file.size()) return picture;
    picture.width = width;
    picture.height = height;
    for (int32_t y = height - 1; y >= 0; --y)
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = &file[static_cast<size_t>(offset) + rowBytes * static_cast<size_t>(y) + 3 * static_cast<size_t>(x)];
            picture.rgb.insert(picture.rgb.end(), {p[2], p[1], p[0]});
        }
    return picture;
}

struct Choice {
    std::vector<PaletteEntry> colours;
    std::vector<uint8_t> indices;
};

// Counts the picture, chooses `colours` (or maps to `given` when it has any) and maps
// every row, through the program or through the reference.
Choice ChooseAndMap(const RgbPicture& picture, int16_t colours, const std::vector<PaletteEntry>& given, int16_t diffuse,
                    bool reference) {
    Choice choice;
    BeginColourChoice();
    size_t rowBytes = 3 * static_cast<size_t>(picture.width);
    for (int y = 0; y < picture.height; ++y) CountColours(picture.rgb.data() + rowBytes * static_cast<size_t>(y), picture.width);
    if (given.empty()) {
        choice.colours.resize(256);
        int16_t n = reference ? ReferenceChooseColours(colours, choice.colours.data()) : ChooseColours(colours, choice.colours.data());
        choice.colours.resize(static_cast<size_t>(n));
    } else {
        UseColours(given.data(), static_cast<int16_t>(given.size()));
        choice.colours = given;
    }
    choice.indices.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
    int16_t width = static_cast<int16_t>(picture.width);
    if (reference) ReferenceBeginColourMapping(width, diffuse);
    else BeginColourMapping(width, diffuse);
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* row = picture.rgb.data() + rowBytes * static_cast<size_t>(y);
        uint8_t* out = choice.indices.data() + static_cast<size_t>(picture.width) * static_cast<size_t>(y);
        if (reference) ReferenceMapColourRow(row, out, width);
        else MapColourRow(row, out, width);
    }
    return choice;
}

std::string Colour(const PaletteEntry& c) {
    return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
}

void ExpectSameChoice(const RgbPicture& picture, int16_t colours, const std::vector<PaletteEntry>& given) {
    for (int16_t diffuse : {0, 1}) {
        SCOPED_TRACE(picture.name + ", " + (given.empty() ? std::to_string(colours) + " colours" : std::to_string(given.size()) + " given") +
                     (diffuse ? ", diffused" : ", nearest"));
        Choice ours = ChooseAndMap(picture, colours, given, diffuse, false);
        Choice plain = ChooseAndMap(picture, colours, given, diffuse, true);
        ASSERT_EQ(ours.colours.size(), plain.colours.size());
        for (size_t i = 0; i < ours.colours.size(); ++i)
            ASSERT_EQ(Colour(ours.colours[i]), Colour(plain.colours[i])) << "colour " << i;
        for (size_t i = 0; i < ours.indices.size(); ++i)
            ASSERT_EQ(ours.indices[i], plain.indices[i]) << "pixel (" << i % picture.width << ", " << i / picture.width << ")";
    }
}

TEST(ColourChoiceIdentity, ChoosesAndMapsAsThePlainWayDoes) {
    std::vector<RgbPicture> pictures = {
        Make("photo-like", 320, 200, PhotoLike),
        Make("more than 16,384 colours", 640, 480, ManyColours),
        Make("257 colours", 257, 40, TwoHundredFiftySeven),
        Make("200 colours", 97, 40, TwoHundred),
        Make("a grey ramp", 256, 16, GreyRamp),
        Make("noisy greys", 256, 64, NoisyGreys),
        IndexPage(),
    };
    for (const char* name : {"bmp/pillow_hopper.bmp", "bmp/wuffs_bricks-color.bmp", "bmp/goimage_video-001.bmp"}) {
        std::string path = CorpusPath(name);
        if (!path.empty()) pictures.push_back(ReadBmp24(path));
    }
    for (const RgbPicture& picture : pictures) {
        ASSERT_GT(picture.width, 0) << picture.name;
        // 256 and 16 colours as the displays take them, 253 and 13 as the index chooses
        // them beside its own three, and a choice of two.
        for (int16_t colours : {256, 253, 16, 13, 2}) ExpectSameChoice(picture, colours, {});
    }
    // Given sets: black and white, the four greys, and a set of colours close together.
    const std::vector<std::vector<PaletteEntry>> sets = {
        {{0, 0, 0}, {63, 63, 63}},
        {{0, 0, 0}, {21, 21, 21}, {42, 42, 42}, {63, 63, 63}},
        {{33, 33, 33}, {32, 32, 32}, {34, 34, 34}, {32, 33, 32}, {10, 40, 20}},
    };
    for (const std::vector<PaletteEntry>& set : sets) {
        ExpectSameChoice(pictures[0], 0, set);
        ExpectSameChoice(pictures[4], 0, set);
    }
}

}  // namespace
