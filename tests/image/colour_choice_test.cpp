// The colour choice on its own: exact colours for pictures of few colours, the weight of
// counted colours, and what error diffusion does to gradients.
#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

#include "image/colour_choice.h"
#include "tests/support.h"

namespace {

struct Rgb {
    uint8_t red, green, blue;
};
using RgbPicture = std::vector<std::vector<Rgb>>;   // rows top first

uint8_t SixBit(uint8_t c) { return static_cast<uint8_t>((c * 63 + 127) / 255); }
uint8_t Shown(uint8_t six) { return static_cast<uint8_t>(six << 2 | six >> 4); }

// Counts, chooses and maps a picture as a true-colour load does; the chosen colours and
// the index of every pixel.
struct Mapped {
    std::vector<PaletteEntry> colours;
    std::vector<std::vector<uint8_t>> indices;
};
Mapped ChooseAndMap(const RgbPicture& picture, int16_t colours, int16_t diffuse) {
    BeginColourChoice();
    for (const auto& row : picture) CountColours(&row[0].red, static_cast<int32_t>(row.size()));
    Mapped out;
    out.colours.resize(256);
    out.colours.resize(static_cast<size_t>(ChooseColours(colours, out.colours.data())));
    BeginColourMapping(static_cast<int16_t>(picture[0].size()), diffuse);
    for (const auto& row : picture) {
        std::vector<uint8_t> indices(row.size());
        MapColourRow(&row[0].red, indices.data(), static_cast<int16_t>(row.size()));
        out.indices.push_back(indices);
    }
    return out;
}

RgbPicture Picture(int width, int height, Rgb (*pixel)(int x, int y)) {
    RgbPicture picture(static_cast<size_t>(height), std::vector<Rgb>(static_cast<size_t>(width)));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture[y][x] = pixel(x, y);
    return picture;
}

// 200 colours in no order, every 8-bit value off the 6-bit grid.
Rgb TwoHundred(int x, int y) {
    int i = (x * 7 + y * 13) % 200;
    return Rgb{static_cast<uint8_t>(i + 3), static_cast<uint8_t>(255 - i), static_cast<uint8_t>((i * 37) % 256)};
}
Rgb Sixteen(int x, int y) {
    int i = (x / 3 + y) % 16;
    return Rgb{static_cast<uint8_t>(i * 16), static_cast<uint8_t>(200 - i * 9), static_cast<uint8_t>(i * i)};
}
Rgb OneColour(int, int) { return Rgb{10, 200, 99}; }
// A smooth picture of some 4000 colours.
Rgb Gradient(int x, int y) { return Rgb{static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4), static_cast<uint8_t>(128 + (x - y) * 2)}; }
Rgb MidGrey(int, int) { return Rgb{128, 128, 128}; }
Rgb GreyRamp(int x, int) { return Rgb{static_cast<uint8_t>(x), static_cast<uint8_t>(x), static_cast<uint8_t>(x)}; }

TEST(ColourChoice, FewColoursAreExactlyThePicturesOwnWithOrWithoutDiffusion) {
    struct Case {
        const char* name;
        Rgb (*pixel)(int, int);
        int16_t asked;
        size_t chosen;   // the picture's colours, and black as colour 0 where there is room
    } cases[] = {
        {"200 colours of 256", TwoHundred, 256, 201},
        {"16 colours of 16", Sixteen, 16, 16},
        {"one colour", OneColour, 16, 2},
    };
    for (const Case& c : cases) {
        for (int16_t diffuse : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (diffuse ? ", diffused" : ", nearest"));
            RgbPicture picture = Picture(97, 40, c.pixel);
            Mapped mapped = ChooseAndMap(picture, c.asked, diffuse);
            ASSERT_EQ(mapped.colours.size(), c.chosen);
            const PaletteEntry& zero = mapped.colours[0];
            if (c.chosen < static_cast<size_t>(c.asked)) {
                EXPECT_TRUE(zero.red == 0 && zero.green == 0 && zero.blue == 0) << "the margin is black";
            }
            for (size_t y = 0; y < picture.size(); ++y) {
                for (size_t x = 0; x < picture[y].size(); ++x) {
                    const Rgb& want = picture[y][x];
                    const PaletteEntry& got = mapped.colours.at(mapped.indices[y][x]);
                    ASSERT_TRUE(got.red == SixBit(want.red) && got.green == SixBit(want.green) &&
                                got.blue == SixBit(want.blue))
                        << "pixel (" << x << ", " << y << ")";
                }
            }
        }
    }
}

// A light picture of many colours with a dark corner: near black (within 3 DAC steps),
// or a brown well away from it.
Rgb LightWithNearBlack(int x, int y) {
    if (x < 10 && y < 10) return Rgb{8, 4, 0};
    return Rgb{static_cast<uint8_t>(120 + x), static_cast<uint8_t>(100 + y * 3), static_cast<uint8_t>(200 - x)};
}
Rgb LightWithBrown(int x, int y) {
    if (x < 10 && y < 10) return Rgb{0x1C, 0x0C, 0x04};
    return LightWithNearBlack(x, y);
}

TEST(ColourChoice, TheMarginColourZeroIsBlack) {
    struct Case {
        const char* name;
        Rgb (*pixel)(int, int);
        int16_t asked;
        PaletteEntry zero;
    } cases[] = {
        {"256 of many colours keep one for black", Gradient, 256, {0, 0, 0}},
        {"256 of a light picture too", LightWithBrown, 256, {0, 0, 0}},
        {"16: the darkest near black becomes black", LightWithNearBlack, 16, {0, 0, 0}},
        {"16: a brown stays", LightWithBrown, 16, {7, 3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mapped mapped = ChooseAndMap(Picture(97, 60, c.pixel), c.asked, 0);
        ASSERT_FALSE(mapped.colours.empty());
        EXPECT_EQ(mapped.colours.size(), static_cast<size_t>(c.asked));
        const PaletteEntry& zero = mapped.colours[0];
        EXPECT_TRUE(zero.red == c.zero.red && zero.green == c.zero.green && zero.blue == c.zero.blue)
            << int(zero.red) << " " << int(zero.green) << " " << int(zero.blue);
    }
}

TEST(ColourChoice, WeightDecidesWhichColoursAreKept) {
    BeginColourChoice();
    CountWeightedColour(250, 0, 0, 1000);
    CountWeightedColour(0, 0, 250, 1000);
    CountWeightedColour(0, 250, 0, 1);
    CountWeightedColour(0, 240, 0, 1);
    PaletteEntry chosen[256];
    ASSERT_EQ(ChooseColours(2, chosen), 2);
    std::set<std::vector<int>> got = {{chosen[0].red, chosen[0].green, chosen[0].blue},
                                      {chosen[1].red, chosen[1].green, chosen[1].blue}};
    EXPECT_EQ(got, (std::set<std::vector<int>>{{62, 0, 0}, {0, 0, 62}}));
}

// Seen from a distance (averaged over blocks), a diffused picture keeps the original's
// colours, where nearest colours alone band.
double BlockError(const RgbPicture& picture, const Mapped& mapped, int block) {
    double total = 0;
    int blocks = 0;
    for (size_t by = 0; by + block <= picture.size(); by += block) {
        for (size_t bx = 0; bx + block <= picture[0].size(); bx += block) {
            double error[3] = {0, 0, 0};
            for (int y = 0; y < block; ++y) {
                for (int x = 0; x < block; ++x) {
                    const Rgb& want = picture[by + y][bx + x];
                    const PaletteEntry& got = mapped.colours.at(mapped.indices[by + y][bx + x]);
                    error[0] += Shown(got.red) - want.red;
                    error[1] += Shown(got.green) - want.green;
                    error[2] += Shown(got.blue) - want.blue;
                }
            }
            for (double e : error) total += std::abs(e) / (block * block);
            ++blocks;
        }
    }
    return total / (3 * blocks);
}

TEST(ColourChoice, DiffusionKeepsGradientsAndGreysThatNearestColoursBand) {
    RgbPicture gradient = Picture(64, 64, Gradient);
    Mapped diffused = ChooseAndMap(gradient, 16, 1);
    Mapped nearest = ChooseAndMap(gradient, 16, 0);
    ASSERT_LE(diffused.colours.size(), 16u);
    ASSERT_GE(diffused.colours.size(), 12u) << "a picture of thousands of colours uses most of the 16";
    double diffusedError = BlockError(gradient, diffused, 8), nearestError = BlockError(gradient, nearest, 8);
    EXPECT_LT(diffusedError, 6.0);
    EXPECT_LT(diffusedError, nearestError * 0.6) << "nearest colours alone: " << nearestError;

    // Black and white, as on a two-colour display: a mid grey is half white, and a ramp
    // from black to white keeps its level block by block.
    const PaletteEntry blackAndWhite[2] = {{0, 0, 0}, {63, 63, 63}};
    for (auto pixel : {MidGrey, GreyRamp}) {
        RgbPicture grey = Picture(256, 32, pixel);
        BeginColourChoice();
        UseColours(blackAndWhite, 2);
        BeginColourMapping(256, 1);
        Mapped mapped;
        mapped.colours.assign(blackAndWhite, blackAndWhite + 2);
        for (const auto& row : grey) {
            std::vector<uint8_t> indices(row.size());
            MapColourRow(&row[0].red, indices.data(), 256);
            mapped.indices.push_back(indices);
        }
        EXPECT_LT(BlockError(grey, mapped, 16), 6.0);
    }
}

// Colours of a set one DAC step apart (a photo of few hues at 16 colours): a flat area of
// one of them stays that colour under diffusion, rather than a mixture of it and its
// neighbour, whatever the set's order.
TEST(ColourChoice, DiffusionTellsApartColoursOneStepApart) {
    const PaletteEntry nearGreys[3] = {{33, 33, 33}, {32, 32, 32}, {34, 34, 34}};
    for (int want = 0; want < 3; ++want) {
        SCOPED_TRACE("colour " + std::to_string(want));
        uint8_t level = Shown(nearGreys[want].red);
        std::vector<Rgb> row(64, Rgb{level, level, level});
        BeginColourChoice();
        UseColours(nearGreys, 3);
        BeginColourMapping(64, 1);
        for (int y = 0; y < 8; ++y) {
            std::vector<uint8_t> indices(row.size());
            MapColourRow(&row[0].red, indices.data(), 64);
            for (uint8_t index : indices) ASSERT_EQ(index, want) << "row " << y;
        }
    }
}

}  // namespace
