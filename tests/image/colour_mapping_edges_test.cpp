// The mapping at its edges against the plain reference: pictures a pixel or two wide, rows
// longer than the mapping was begun for, and components at 0 and 255 that the largest
// errors push past the ends, for sets of few colours and of many.
#include <string>
#include <vector>

#include "image/colour_choice.h"
#include "tests/image/colour_choice_reference.h"
#include "tests/support.h"

namespace {

uint32_t Noise(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

struct EdgeCase {
    const char* name;
    int width, height;
    int16_t begunWidth;   // the width the mapping is begun for
    bool extremes;        // every component 0 or 255, else any value
};

// The rows of a case, top first.
std::vector<uint8_t> Pixels(const EdgeCase& edge) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < edge.height; ++y)
        for (int x = 0; x < edge.width; ++x)
            for (uint32_t c = 0; c < 3; ++c) {
                uint32_t n = Noise(static_cast<uint32_t>(x), static_cast<uint32_t>(y), c);
                rgb.push_back(static_cast<uint8_t>(edge.extremes ? (n & 1) * 255 : n & 255));
            }
    return rgb;
}

// Every index of the picture mapped through the program or the reference.
std::vector<uint8_t> Map(const EdgeCase& edge, const std::vector<uint8_t>& rgb, bool reference) {
    std::vector<uint8_t> indices(static_cast<size_t>(edge.width) * static_cast<size_t>(edge.height));
    if (reference) ReferenceBeginColourMapping(edge.begunWidth, 1);
    else BeginColourMapping(edge.begunWidth, 1);
    for (int y = 0; y < edge.height; ++y) {
        const uint8_t* row = rgb.data() + 3 * static_cast<size_t>(edge.width) * static_cast<size_t>(y);
        uint8_t* out = indices.data() + static_cast<size_t>(edge.width) * static_cast<size_t>(y);
        if (reference) ReferenceMapColourRow(row, out, static_cast<int16_t>(edge.width));
        else MapColourRow(row, out, static_cast<int16_t>(edge.width));
    }
    return indices;
}

TEST(ColourMappingEdges, NarrowLongAndSaturatedRowsMapAsThePlainWayDoes) {
    const EdgeCase cases[] = {
        {"one pixel wide", 1, 64, 1, false},
        {"two pixels wide", 2, 64, 2, false},
        {"three pixels wide", 3, 40, 3, false},
        {"rows longer than begun", 100, 24, 8, false},
        {"components at 0 and 255", 64, 32, 64, true},
    };
    // Black and white (the largest cut of the error), 16 colours chosen, and 40 given:
    // more than the few whose errors are looked up.
    std::vector<PaletteEntry> twoColours = {{0, 0, 0}, {63, 63, 63}}, fortyColours;
    for (uint8_t i = 0; i < 40; ++i)
        fortyColours.push_back({static_cast<uint8_t>(i * 13 % 64), static_cast<uint8_t>(i * 29 % 64), static_cast<uint8_t>(i * 47 % 64)});
    for (const EdgeCase& edge : cases) {
        std::vector<uint8_t> rgb = Pixels(edge);
        for (const char* set : {"2 given", "16 chosen", "40 given"}) {
            SCOPED_TRACE(std::string(edge.name) + ", " + set);
            BeginColourChoice();
            CountColours(rgb.data(), static_cast<int32_t>(rgb.size() / 3));
            PaletteEntry chosen[256];
            if (set[0] == '2') UseColours(twoColours.data(), 2);
            else if (set[0] == '4') UseColours(fortyColours.data(), 40);
            else ASSERT_GT(ChooseColours(16, chosen), 0);
            std::vector<uint8_t> ours = Map(edge, rgb, false), plain = Map(edge, rgb, true);
            for (size_t i = 0; i < ours.size(); ++i)
                ASSERT_EQ(ours[i], plain[i]) << "pixel (" << i % static_cast<size_t>(edge.width) << ", " << i / static_cast<size_t>(edge.width) << ")";
        }
    }
}

}  // namespace
