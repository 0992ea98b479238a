// The colour choice: a histogram of the counted pixels, display colours chosen from it by
// variance-minimising box splits refined with k-means in a lightness and opponent-colour
// space, and rows mapped to them through a lazily filled inverse table, with
// Floyd-Steinberg error diffusion on serpentine rows.
#include "image/colour_choice.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Colours are compared in a space of lightness and two opponent axes (red against green,
// yellow against blue), a linear image of RGB, so that the mean of a cluster there is
// its mean in RGB. Lightness alone keeps too few hues among 16 colours; the opponent
// weight below keeps the small patches of colour a photo has without starving the greys
// (tried against the blurred PSNR and CIEDE2000 of photos).
constexpr double OpponentWeight = 0.85;

void ToSpace(double red, double green, double blue, double* x) {
    x[0] = 0.299 * red + 0.587 * green + 0.114 * blue;
    x[1] = OpponentWeight * (red - green);
    x[2] = OpponentWeight * (0.5 * (red + green) - blue);
}

// The inverse: with a = red - green and b = (red + green) / 2 - blue, lightness is
// green + 0.356 a - 0.114 b.
void FromSpace(const double* x, double* rgb) {
    double a = x[1] / OpponentWeight, b = x[2] / OpponentWeight;
    double green = x[0] - 0.356 * a + 0.114 * b;
    rgb[0] = green + a;
    rgb[1] = green;
    rgb[2] = green + 0.5 * a - b;
}

// The diffusion's error is cut to this much a component before it is spread, so that a
// hard edge between two far colours does not throw a streak of noise past it; but never
// below half the widest step between the set's levels of a component, which a level
// between them needs (a mid grey in black and white).
constexpr int32_t LeastErrorCut = 48;
int32_t errorCut = 255;

// The histogram: pixels counted by their colour at the DAC's 6 bits a component (the key
// red << 12 | green << 6 | blue), which is all the display can tell apart. It and the
// inverse table below are plain zeroed arrays, so a run that chooses no colours (a true-
// colour picture in a 16M-colour mode) never touches their 1.5 MB.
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

// The nearest 6-bit DAC value of an 8-bit component, and the 8-bit value a DAC value shows.
uint8_t sixBit[256];
uint8_t shownOf[64];
bool tablesBuilt = false;

void BuildTables() {
    if (tablesBuilt) return;
    for (int c = 0; c < 256; ++c) sixBit[c] = static_cast<uint8_t>((c * 63 + 127) / 255);
    for (int c = 0; c < 64; ++c) shownOf[c] = static_cast<uint8_t>((c << 2) | (c >> 4));
    tablesBuilt = true;
}

// The colours mapped to: 6-bit entries and the 8-bit values they show.
PaletteEntry colourSet[256];
int16_t colourSetSize = 0;
int32_t shownRed[256], shownGreen[256], shownBlue[256];
float colourSetSpace[256][3];   // the shown colours in the comparison space
bool colourSetExact = false;   // the picture's own colours: no error to spread

// Inverse table over 6-bit colours, filled when a colour set is taken: 0xFFFF until
// looked up, then the nearest colour (before any set, 0: what a look-up among none gives).
// The diffusion looks up through it too, at the colour it has reached, so that colours
// of a set close together (a photo of few hues at 16 colours) are told apart.
uint16_t nearestOf[KeyCount];

// Error diffusion state: the errors (in 16ths) spread onto this row and the next, one
// pixel of margin at each end, three components a pixel.
std::vector<int32_t> errorThisRow, errorNextRow;
int16_t mappingWidth = 0;
int16_t mappingDiffuse = 0;
int16_t rowsMapped = 0;

// The nearest colour of the set to the one a 6-bit key shows, found by trying them all,
// and kept in the table. Measured from the colour the key itself shows, so that a colour
// of the set is always found as itself.
__attribute__((noinline)) uint8_t LookUpNearest(uint32_t key) {
    double x[3];
    ToSpace(shownOf[key >> 12], shownOf[(key >> 6) & 63], shownOf[key & 63], x);
    float x0 = static_cast<float>(x[0]), x1 = static_cast<float>(x[1]), x2 = static_cast<float>(x[2]);
    int32_t best = 0;
    float bestDistance = 3.4e38f;
    for (int16_t c = 0; c < colourSetSize; ++c) {
        float d0 = x0 - colourSetSpace[c][0], d1 = x1 - colourSetSpace[c][1], d2 = x2 - colourSetSpace[c][2];
        float distance = d0 * d0 + d1 * d1 + d2 * d2;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = c;
        }
    }
    nearestOf[key] = static_cast<uint16_t>(best);
    return static_cast<uint8_t>(best);
}

inline uint8_t NearestColour(int32_t red, int32_t green, int32_t blue) {
    uint32_t key = (static_cast<uint32_t>(sixBit[red]) << 12) | (static_cast<uint32_t>(sixBit[green]) << 6) |
                   sixBit[blue];
    uint16_t known = nearestOf[key];
    return known != 0xFFFF ? static_cast<uint8_t>(known) : LookUpNearest(key);
}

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

// A histogram cell as a point of the stretched space, with its pixel count as weight.
struct Point {
    double x[3];
    double weight;
};

struct Box {
    int32_t begin, end;   // points [begin, end)
    int32_t splitAt;      // where its best split's second half begins; begin if it has none
    double splitGain;     // how much that split lowers the weighted squared error
};

struct Sums {
    double w = 0, s[3] = {0, 0, 0}, q = 0;
    void Add(const Point& p) {
        w += p.weight;
        for (int a = 0; a < 3; ++a) s[a] += p.weight * p.x[a];
        q += p.weight * (p.x[0] * p.x[0] + p.x[1] * p.x[1] + p.x[2] * p.x[2]);
    }
    double Error() const {
        return w > 0 ? q - (s[0] * s[0] + s[1] * s[1] + s[2] * s[2]) / w : 0;
    }
};

// A box of points [begin, end) with its best split: along the axis of its largest
// spread, where the two halves' error is least. Sorts the box's points along that axis.
Box MakeBox(std::vector<Point>& points, int32_t begin, int32_t end) {
    Box box{begin, end, begin, 0};
    if (end - begin < 2) return box;
    Sums all;
    for (int32_t i = begin; i < end; ++i) all.Add(points[i]);
    int axis = 0;
    double spread = -1;
    for (int a = 0; a < 3; ++a) {
        double mean = all.s[a] / all.w, variance = 0;
        for (int32_t i = begin; i < end; ++i) {
            double d = points[i].x[a] - mean;
            variance += points[i].weight * d * d;
        }
        if (variance > spread) spread = variance, axis = a;
    }
    // Ties on the axis are ordered by the other two, so that every standard library sorts
    // the points alike and the chosen colours do not depend on the build.
    int second = (axis + 1) % 3, third = (axis + 2) % 3;
    std::sort(points.begin() + begin, points.begin() + end, [=](const Point& a, const Point& b) {
        if (a.x[axis] != b.x[axis]) return a.x[axis] < b.x[axis];
        if (a.x[second] != b.x[second]) return a.x[second] < b.x[second];
        return a.x[third] < b.x[third];
    });
    Sums left;
    double bestError = -1;
    for (int32_t i = begin; i < end - 1; ++i) {
        left.Add(points[i]);
        Sums right;
        right.w = all.w - left.w;
        right.q = all.q - left.q;
        for (int a = 0; a < 3; ++a) right.s[a] = all.s[a] - left.s[a];
        double error = left.Error() + right.Error();
        if (bestError < 0 || error < bestError) bestError = error, box.splitAt = i + 1;
    }
    box.splitGain = all.Error() - bestError;
    return box;
}

uint8_t ToSixBit(double component) {
    double value = component * 63.0 / 255.0 + 0.5;
    if (value < 0) value = 0;
    if (value > 63) value = 63;
    return static_cast<uint8_t>(value);
}

double Distance2(const double* a, const double* b) {
    double d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
    return d0 * d0 + d1 * d1 + d2 * d2;
}

// Lloyd passes over the points: each goes to its nearest centre, each centre moves to
// the mean of its points; a centre that loses all its points stays where it is.
// assigned[i] is point i's centre on entry (its box). A centre twice as far from the
// point's own centre as the point is cannot be nearer, and a point nearer its centre than
// half the way to the next centre stays without a look at the others.
void RefineCentres(const std::vector<Point>& points, std::vector<int32_t>& assigned, std::vector<Point>& centres,
                   int passes) {
    size_t k = centres.size();
    std::vector<Sums> sums(k);
    std::vector<double> apart(k * k), nearestApart(k);
    for (int pass = 0; pass < passes; ++pass) {
        for (size_t c = 0; c < k; ++c) {
            nearestApart[c] = 1e300;
            for (size_t j = 0; j < k; ++j) {
                apart[c * k + j] = Distance2(centres[c].x, centres[j].x);
                if (j != c && apart[c * k + j] < nearestApart[c]) nearestApart[c] = apart[c * k + j];
            }
        }
        for (Sums& s : sums) s = Sums{};
        size_t changed = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            const Point& p = points[i];
            int32_t own = assigned[i], best = own;
            double ownDistance = Distance2(p.x, centres[own].x), bestDistance = ownDistance;
            if (4 * ownDistance > nearestApart[own]) {
                const double* fromOwn = &apart[static_cast<size_t>(own) * k];
                for (size_t j = 0; j < k; ++j) {
                    if (fromOwn[j] >= 4 * ownDistance) continue;
                    double distance = Distance2(p.x, centres[j].x);
                    if (distance < bestDistance) bestDistance = distance, best = static_cast<int32_t>(j);
                }
            }
            changed += best != own;
            assigned[i] = best;
            sums[best].Add(p);
        }
        double moved = 0;
        for (size_t c = 0; c < k; ++c) {
            if (sums[c].w <= 0) continue;
            for (int a = 0; a < 3; ++a) {
                double x = sums[c].s[a] / sums[c].w;
                moved += (x - centres[c].x[a]) * (x - centres[c].x[a]);
                centres[c].x[a] = x;
            }
        }
        if (moved < 0.01 || changed * 1000 < points.size()) break;
    }
}

}  // namespace

void BeginColourChoice() {
    BuildTables();
    std::fill(std::begin(histogram), std::end(histogram), 0);
    memset(keySeen, 0, sizeof keySeen);
    distinctCount = 0;
    tooManyColours = false;
}

void CountColours(const uint8_t* rgb, int32_t count) {
    BuildTables();
    for (int32_t i = 0; i < count; ++i, rgb += 3) CountPixel(rgb[0], rgb[1], rgb[2], 1);
}

void CountWeightedColour(uint8_t red, uint8_t green, uint8_t blue, uint32_t weight) {
    BuildTables();
    if (weight == 0) return;
    CountPixel(red, green, blue, weight);
}

namespace {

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

int16_t ChooseColours(int16_t colours, PaletteEntry* chosen) {
    BuildTables();
    if (colours < 1) colours = 1;
    if (colours > 256) colours = 256;
    if (!tooManyColours && distinctCount <= colours) {
        // Few enough: the picture's own colours, in the order they first came.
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
        colourSetExact = true;
        return n;
    }

    std::vector<Point> points;
    for (uint32_t key = 0; key < KeyCount; ++key) {
        if (histogram[key] == 0) continue;
        Point point;
        ToSpace(shownOf[key >> 12], shownOf[(key >> 6) & 63], shownOf[key & 63], point.x);
        point.weight = static_cast<double>(histogram[key]);
        points.push_back(point);
    }
    if (points.size() > MostPointsDirect) {
        std::vector<Sums> merged(1 << 15);
        for (const Point& p : points) {
            double rgb[3];
            FromSpace(p.x, rgb);
            uint32_t red = static_cast<uint32_t>(std::clamp(rgb[0] + 0.5, 0.0, 255.0)) >> 3;
            uint32_t green = static_cast<uint32_t>(std::clamp(rgb[1] + 0.5, 0.0, 255.0)) >> 3;
            uint32_t blue = static_cast<uint32_t>(std::clamp(rgb[2] + 0.5, 0.0, 255.0)) >> 3;
            merged[(red << 10) | (green << 5) | blue].Add(p);
        }
        points.clear();
        for (const Sums& cell : merged)
            if (cell.w > 0) points.push_back(Point{{cell.s[0] / cell.w, cell.s[1] / cell.w, cell.s[2] / cell.w}, cell.w});
    }

    // The box split next is the one whose split lowers the error most (not the one of
    // most error: a wide box of few pixels can gain less than a tight one of many).
    // Of many colours one is kept for black.
    int16_t boxCount = colours > 16 ? static_cast<int16_t>(colours - 1) : colours;
    std::vector<Box> boxes;
    boxes.push_back(MakeBox(points, 0, static_cast<int32_t>(points.size())));
    while (static_cast<int16_t>(boxes.size()) < boxCount) {
        size_t best = boxes.size();
        for (size_t b = 0; b < boxes.size(); ++b) {
            if (boxes[b].splitAt <= boxes[b].begin) continue;
            if (best == boxes.size() || boxes[b].splitGain > boxes[best].splitGain) best = b;
        }
        if (best == boxes.size()) break;   // every box a single cell
        Box box = boxes[best];
        boxes[best] = MakeBox(points, box.begin, box.splitAt);
        boxes.push_back(MakeBox(points, box.splitAt, box.end));
    }

    std::vector<Point> centres;
    std::vector<int32_t> assigned(points.size());
    for (const Box& box : boxes) {
        Sums sums;
        for (int32_t i = box.begin; i < box.end; ++i) {
            sums.Add(points[i]);
            assigned[i] = static_cast<int32_t>(centres.size());
        }
        centres.push_back(Point{{sums.s[0] / sums.w, sums.s[1] / sums.w, sums.s[2] / sums.w}, sums.w});
    }
    // Up to 24 passes, fewer where the points are many: some 30 million point-to-centre
    // looks at most, so that a picture of very many colours is not held up.
    double looks = static_cast<double>(points.size()) * static_cast<double>(centres.size());
    int passes = looks > 0 ? static_cast<int>(std::clamp(3e7 / looks, 4.0, 24.0)) : 0;
    RefineCentres(points, assigned, centres, passes);

    int16_t n = 0;
    for (const Point& centre : centres) {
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

void UseColours(const PaletteEntry* colours, int16_t count) {
    BuildTables();
    if (count > 256) count = 256;
    colourSetSize = count;
    colourSetExact = false;
    for (int16_t i = 0; i < count; ++i) {
        colourSet[i] = colours[i];
        shownRed[i] = shownOf[colours[i].red & 63];
        shownGreen[i] = shownOf[colours[i].green & 63];
        shownBlue[i] = shownOf[colours[i].blue & 63];
        double x[3];
        ToSpace(shownRed[i], shownGreen[i], shownBlue[i], x);
        for (int a = 0; a < 3; ++a) colourSetSpace[i][a] = static_cast<float>(x[a]);
    }
    errorCut = LeastErrorCut;
    for (const int32_t* shown : {shownRed, shownGreen, shownBlue}) {
        std::vector<int32_t> levels(shown, shown + count);
        std::sort(levels.begin(), levels.end());
        for (size_t i = 1; i < levels.size(); ++i) errorCut = std::max(errorCut, (levels[i] - levels[i - 1] + 1) / 2);
    }
    std::fill(std::begin(nearestOf), std::end(nearestOf), 0xFFFF);
}

void BeginColourMapping(int16_t width, int16_t diffuse) {
    BuildTables();
    mappingWidth = width > 0 ? width : 0;
    // The picture's own colours are shown as they are: spreading the small error of the
    // 6-bit rounding would only turn some pixels into other colours.
    mappingDiffuse = diffuse && !colourSetExact ? 1 : 0;
    rowsMapped = 0;
    size_t size = 3 * (static_cast<size_t>(mappingWidth) + 2);
    errorThisRow.assign(size, 0);
    errorNextRow.assign(size, 0);
}

void MapColourRow(const uint8_t* rgb, uint8_t* indices, int16_t count) {
    if (colourSetSize == 0) {
        if (count > 0) memset(indices, 0, static_cast<size_t>(count));
        return;
    }
    if (!mappingDiffuse) {
        for (int16_t i = 0; i < count; ++i, rgb += 3) indices[i] = NearestColour(rgb[0], rgb[1], rgb[2]);
        return;
    }
    if (count > mappingWidth) BeginColourMapping(count, 1);
    // Rows run left to right and right to left in turn, so that the error does not pile
    // up along one side. The error for the pixel ahead rides along in carry; those for
    // the next row gather in the two partial sums and are written once complete, so the
    // next row's buffer is only written and this row's only read.
    bool backwards = (rowsMapped++ & 1) != 0;
    int32_t step = backwards ? -1 : 1;
    int32_t x = backwards ? count - 1 : 0;
    const int32_t* here = errorThisRow.data() + 3;   // pixel x at 3 x, one pixel of margin
    int32_t* below = errorNextRow.data() + 3;
    int32_t carryRed = 0, carryGreen = 0, carryBlue = 0;
    int32_t lastRed = 0, lastGreen = 0, lastBlue = 0;   // the next row's pixel x - step
    int32_t thisRed = 0, thisGreen = 0, thisBlue = 0;   // and its pixel x
    for (int16_t n = 0; n < count; ++n, x += step) {
        const uint8_t* pixel = rgb + 3 * x;
        const int32_t* e = here + 3 * x;
        int32_t red = std::clamp(pixel[0] + ((e[0] + carryRed + 8) >> 4), 0, 255);
        int32_t green = std::clamp(pixel[1] + ((e[1] + carryGreen + 8) >> 4), 0, 255);
        int32_t blue = std::clamp(pixel[2] + ((e[2] + carryBlue + 8) >> 4), 0, 255);
        uint8_t c = NearestColour(red, green, blue);
        indices[x] = c;
        red = std::clamp(red - shownRed[c], -errorCut, errorCut);
        green = std::clamp(green - shownGreen[c], -errorCut, errorCut);
        blue = std::clamp(blue - shownBlue[c], -errorCut, errorCut);
        carryRed = 7 * red;
        carryGreen = 7 * green;
        carryBlue = 7 * blue;
        int32_t* done = below + 3 * (x - step);
        done[0] = lastRed + 3 * red;
        done[1] = lastGreen + 3 * green;
        done[2] = lastBlue + 3 * blue;
        lastRed = thisRed + 5 * red;
        lastGreen = thisGreen + 5 * green;
        lastBlue = thisBlue + 5 * blue;
        thisRed = red;
        thisGreen = green;
        thisBlue = blue;
    }
    int32_t* end = below + 3 * (x - step);
    end[0] = lastRed;
    end[1] = lastGreen;
    end[2] = lastBlue;
    std::swap(errorThisRow, errorNextRow);
}
