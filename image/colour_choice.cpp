// The colour choice: a histogram of the counted pixels, display colours chosen from it by
// variance-minimising box splits (colour_choice_boxes.cpp) refined with k-means
// (colour_choice_refine.cpp) in a lightness and opponent-colour space; the rows are mapped
// to them in colour_choice_mapping.cpp.
#include "image/colour_choice.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "image/colour_choice_parts.h"

uint8_t sixBit[256];
uint8_t shownOf[64];

namespace {

// The histogram: pixels counted by their colour at the DAC's 6 bits a component (the key
// red << 12 | green << 6 | blue), which is all the display can tell apart. It and the
// inverse table of the mapping are plain zeroed arrays, so a run that chooses no colours
// (a true-colour picture in a 16M-colour mode) never touches their 1.5 MB.
constexpr int32_t KeyCount = 1 << 18;
uint32_t histogram[KeyCount];
// Above this many colours in use, the choice works on cells of 5 bits a component (their
// pixels' mean standing for them), which keeps the refinement passes short.
constexpr size_t MostPointsDirect = 16384;

// The distinct colours while there are no more than 256 of them.
uint8_t keySeen[KeyCount / 8];
uint32_t distinctKeys[257];
int16_t distinctCount = 0;
bool tooManyColours = false;

bool tablesBuilt = false;

void NoteDistinct(uint32_t key) {
    uint8_t bit = static_cast<uint8_t>(1u << (key & 7));
    if (keySeen[key >> 3] & bit) return;
    keySeen[key >> 3] |= bit;
    if (distinctCount == 256) {
        tooManyColours = true;
        return;
    }
    distinctKeys[distinctCount++] = key;
}

inline void CountPixel(uint8_t red, uint8_t green, uint8_t blue, uint32_t weight) {
    uint32_t key = (static_cast<uint32_t>(sixBit[red]) << 12) | (static_cast<uint32_t>(sixBit[green]) << 6) |
                   sixBit[blue];
    uint32_t& count = histogram[key];
    count = count + weight < count ? UINT32_MAX : count + weight;
    if (!tooManyColours) NoteDistinct(key);
}

uint8_t ToSixBit(double component) {
    double value = component * 63.0 / 255.0 + 0.5;
    if (value < 0) value = 0;
    if (value > 63) value = 63;
    return static_cast<uint8_t>(value);
}

// The display's colour 0 fills the screen around a picture smaller than it (and what a
// mode set clears): the darkest chosen colour goes there.
void PutDarkestFirst(PaletteEntry* chosen, int16_t count) {
    int16_t darkest = 0;
    auto light = [](const PaletteEntry& c) { return 299 * c.red + 587 * c.green + 114 * c.blue; };
    for (int16_t i = 1; i < count; ++i)
        if (light(chosen[i]) < light(chosen[darkest])) darkest = i;
    std::swap(chosen[0], chosen[darkest]);
}

bool IsBlack(const PaletteEntry& c) { return c.red == 0 && c.green == 0 && c.blue == 0; }

// Black among the chosen colours, as colour 0, so that the margin is black: added where
// there is room for it; of few colours (16) the darkest becomes black when it is within
// 12 of it in every channel (3 DAC steps). The count of colours after.
int16_t MakeColourZeroBlack(PaletteEntry* chosen, int16_t count, int16_t room) {
    bool present = false;
    for (int16_t i = 0; i < count && !present; ++i) present = IsBlack(chosen[i]);
    if (!present && count < room) chosen[count++] = PaletteEntry{0, 0, 0};
    PutDarkestFirst(chosen, count);
    PaletteEntry& darkest = chosen[0];
    if (darkest.red <= 3 && darkest.green <= 3 && darkest.blue <= 3) darkest = PaletteEntry{0, 0, 0};
    return count;
}

}  // namespace

void BuildColourTables() {
    if (tablesBuilt) return;
    for (int c = 0; c < 256; ++c) sixBit[c] = static_cast<uint8_t>((c * 63 + 127) / 255);
    for (int c = 0; c < 64; ++c) shownOf[c] = static_cast<uint8_t>((c << 2) | (c >> 4));
    tablesBuilt = true;
}

void BeginColourChoice() {
    BuildColourTables();
    std::fill(std::begin(histogram), std::end(histogram), 0);
    memset(keySeen, 0, sizeof keySeen);
    distinctCount = 0;
    tooManyColours = false;
}

void CountColours(const uint8_t* rgb, int32_t count) {
    BuildColourTables();
    for (int32_t i = 0; i < count; ++i, rgb += 3) CountPixel(rgb[0], rgb[1], rgb[2], 1);
}

void CountWeightedColour(uint8_t red, uint8_t green, uint8_t blue, uint32_t weight) {
    BuildColourTables();
    if (weight == 0) return;
    CountPixel(red, green, blue, weight);
}

int16_t ChooseOwnColours(int16_t colours, PaletteEntry* chosen) {
    if (tooManyColours || distinctCount > colours) return 0;
    // The picture's own colours, in the order they first came.
    for (int16_t i = 0; i < distinctCount; ++i) {
        uint32_t key = distinctKeys[i];
        chosen[i] = PaletteEntry{static_cast<uint8_t>(key >> 12), static_cast<uint8_t>((key >> 6) & 63),
                                 static_cast<uint8_t>(key & 63)};
    }
    int16_t n = distinctCount;
    // Black joins the picture's colours where there is room; they stay exact.
    bool present = false;
    for (int16_t i = 0; i < n && !present; ++i) present = IsBlack(chosen[i]);
    if (!present && n < colours) chosen[n++] = PaletteEntry{0, 0, 0};
    PutDarkestFirst(chosen, n);
    UseColours(chosen, n);
    colourSet.exact = true;
    return n;
}

std::vector<ColourPoint> CountedPoints() {
    std::vector<ColourPoint> points;
    for (uint32_t key = 0; key < KeyCount; ++key) {
        if (histogram[key] == 0) continue;
        ColourPoint point;
        ToSpace(shownOf[key >> 12], shownOf[(key >> 6) & 63], shownOf[key & 63], point.x);
        point.weight = static_cast<double>(histogram[key]);
        points.push_back(point);
    }
    if (points.size() > MostPointsDirect) {
        std::vector<ColourSums> merged(1 << 15);
        for (const ColourPoint& p : points) {
            double rgb[3];
            FromSpace(p.x, rgb);
            uint32_t red = static_cast<uint32_t>(std::clamp(rgb[0] + 0.5, 0.0, 255.0)) >> 3;
            uint32_t green = static_cast<uint32_t>(std::clamp(rgb[1] + 0.5, 0.0, 255.0)) >> 3;
            uint32_t blue = static_cast<uint32_t>(std::clamp(rgb[2] + 0.5, 0.0, 255.0)) >> 3;
            merged[(red << 10) | (green << 5) | blue].Add(p);
        }
        points.clear();
        for (const ColourSums& cell : merged)
            if (cell.w > 0)
                points.push_back(ColourPoint{{cell.s[0] / cell.w, cell.s[1] / cell.w, cell.s[2] / cell.w}, cell.w});
    }
    return points;
}

// Of many colours one is kept for black.
int16_t BoxCount(int16_t colours) { return colours > 16 ? static_cast<int16_t>(colours - 1) : colours; }

int16_t AxisOfLargestSpread(const ColourPoint* points, int32_t count, const ColourSums& all) {
    double mean[3], variance[3] = {0, 0, 0};
    for (int a = 0; a < 3; ++a) mean[a] = all.s[a] / all.w;
    // The three axes in one pass, each summed in the points' order.
    for (int32_t i = 0; i < count; ++i)
        for (int a = 0; a < 3; ++a) {
            double d = points[i].x[a] - mean[a];
            variance[a] += points[i].weight * d * d;
        }
    int16_t axis = 0;
    double spread = -1;
    for (int16_t a = 0; a < 3; ++a)
        if (variance[a] > spread) spread = variance[a], axis = a;
    return axis;
}

void FindBestSplit(const ColourPoint* points, int32_t count, const ColourSums& all, ColourBox* box) {
    ColourSums left;
    double bestError = -1;
    for (int32_t i = 0; i < count - 1; ++i) {
        left.Add(points[i]);
        ColourSums right;
        right.w = all.w - left.w;
        right.q = all.q - left.q;
        for (int a = 0; a < 3; ++a) right.s[a] = all.s[a] - left.s[a];
        double error = left.Error() + right.Error();
        if (bestError < 0 || error < bestError) bestError = error, box->splitAt = box->begin + i + 1;
    }
    box->splitGain = all.Error() - bestError;
}

void CentresOfBoxes(const std::vector<ColourPoint>& points, const std::vector<ColourBox>& boxes,
                    std::vector<ColourPoint>& centres, std::vector<int32_t>& assigned) {
    centres.clear();
    assigned.assign(points.size(), 0);
    for (const ColourBox& box : boxes) {
        ColourSums sums;
        for (int32_t i = box.begin; i < box.end; ++i) {
            sums.Add(points[i]);
            assigned[i] = static_cast<int32_t>(centres.size());
        }
        centres.push_back(ColourPoint{{sums.s[0] / sums.w, sums.s[1] / sums.w, sums.s[2] / sums.w}, sums.w});
    }
}

// Up to 24 passes, fewer where the points are many: some 30 million point-to-centre
// looks at most, so that a picture of very many colours is not held up.
int RefinementPasses(size_t points, size_t centres) {
    double looks = static_cast<double>(points) * static_cast<double>(centres);
    return looks > 0 ? static_cast<int>(std::clamp(3e7 / looks, 4.0, 24.0)) : 0;
}

int16_t ColoursOfCentres(const std::vector<ColourPoint>& centres, int16_t colours, PaletteEntry* chosen) {
    int16_t n = 0;
    for (const ColourPoint& centre : centres) {
        double rgb[3];
        FromSpace(centre.x, rgb);
        PaletteEntry entry{ToSixBit(rgb[0]), ToSixBit(rgb[1]), ToSixBit(rgb[2])};
        bool seen = false;
        for (int16_t i = 0; i < n && !seen; ++i)
            seen = chosen[i].red == entry.red && chosen[i].green == entry.green && chosen[i].blue == entry.blue;
        if (!seen) chosen[n++] = entry;
    }
    n = MakeColourZeroBlack(chosen, n, colours);
    UseColours(chosen, n);
    return n;
}

int16_t ChooseColours(int16_t colours, PaletteEntry* chosen) {
    BuildColourTables();
    if (colours < 1) colours = 1;
    if (colours > 256) colours = 256;
    int16_t own = ChooseOwnColours(colours, chosen);
    if (own != 0) return own;
    std::vector<ColourPoint> points = CountedPoints();
    std::vector<ColourBox> boxes;
    SplitIntoBoxes(points, BoxCount(colours), boxes);
    std::vector<ColourPoint> centres;
    std::vector<int32_t> assigned;
    CentresOfBoxes(points, boxes, centres, assigned);
    RefineCentres(points, assigned, centres, RefinementPasses(points.size(), centres.size()));
    return ColoursOfCentres(centres, colours, chosen);
}
