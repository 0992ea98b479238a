// The plain colour choice the program's is compared with: a box's points sorted when it is
// made, Lloyd passes that look at every point, and a nearest colour found by trying them all.
#include "tests/image/colour_choice_reference.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/colour_choice.h"
#include "image/colour_choice_parts.h"

namespace {

// A box of points [begin, end) with its best split: along the axis of its largest
// spread, where the two halves' error is least. Sorts the box's points along that axis.
ColourBox MakeBox(std::vector<ColourPoint>& points, int32_t begin, int32_t end) {
    // A range of fewer than two points comes back unsplit: its splitAt is not past its begin,
    // which is how ReferenceChooseColours knows to pass it over.
    ColourBox box{begin, end, begin, 0, 0};
    if (end - begin < 2) return box;
    ColourSums all;
    for (int32_t i = begin; i < end; ++i) all.Add(points[i]);
    int16_t axis = AxisOfLargestSpread(points.data() + begin, end - begin, all);
    box.axis = axis;
    // The other two axes follow in turn, so axis 2 is tied first by axis 0, then by axis 1.
    // Without these tie-breaks, points equal on the main axis could fall in any order and the
    // split could divide them differently.
    int second = (axis + 1) % 3, third = (axis + 2) % 3;
    std::sort(points.begin() + begin, points.begin() + end, [=](const ColourPoint& a, const ColourPoint& b) {
        if (a.x[axis] != b.x[axis]) return a.x[axis] < b.x[axis];
        if (a.x[second] != b.x[second]) return a.x[second] < b.x[second];
        return a.x[third] < b.x[third];
    });
    // The split is a position in the range, so the points must already be sorted here. Only this
    // box's own range was reordered, which keeps the other boxes' begin and end valid.
    FindBestSplit(points.data() + begin, end - begin, all, &box);
    return box;
}

// Squared distance, with no root taken; comparisons against twice a distance therefore use a
// factor of 4.
double Distance2(const double* a, const double* b) {
    double d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
    return d0 * d0 + d1 * d1 + d2 * d2;
}

// Lloyd passes over every point. A centre twice as far from the point's own centre as
// the point is cannot be nearer, and a point nearer its centre than half the way to the
// next centre stays without a look at the others.
void RefineAtEveryPoint(const std::vector<ColourPoint>& points, std::vector<int32_t>& assigned,
                   std::vector<ColourPoint>& centres, int passes) {
    size_t k = centres.size();
    std::vector<ColourSums> sums(k);
    std::vector<double> apart(k * k), nearestApart(k);
    for (int pass = 0; pass < passes; ++pass) {
        for (size_t c = 0; c < k; ++c) {
            // With a single centre this huge value stays, and no point ever looks for another.
            nearestApart[c] = 1e300;
            for (size_t j = 0; j < k; ++j) {
                apart[c * k + j] = Distance2(centres[c].x, centres[j].x);
                if (j != c && apart[c * k + j] < nearestApart[c]) nearestApart[c] = apart[c * k + j];
            }
        }
        // The sums belong to one pass; kept over, they would pull the centres towards old
        // assignments.
        for (ColourSums& s : sums) s = ColourSums{};
        size_t changed = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            const ColourPoint& p = points[i];
            int32_t own = assigned[i], best = own;
            double ownDistance = Distance2(p.x, centres[own].x), bestDistance = ownDistance;
            // Own distance 3 is 9 squared, so the search runs only if another centre is less than
            // 6 (36 squared) from the point's own.
            if (4 * ownDistance > nearestApart[own]) {
                const double* fromOwn = &apart[static_cast<size_t>(own) * k];
                for (size_t j = 0; j < k; ++j) {
                    if (fromOwn[j] >= 4 * ownDistance) continue;
                    double distance = Distance2(p.x, centres[j].x);
                    // Strictly less, so a point equally far from two centres keeps its own, or
                    // else the first one found.
                    if (distance < bestDistance) bestDistance = distance, best = static_cast<int32_t>(j);
                }
            }
            changed += best != own;
            assigned[i] = best;
            sums[best].Add(p);
        }
        double moved = 0;
        for (size_t c = 0; c < k; ++c) {
            // A centre that no point chose stays where it is; dividing by its zero weight would
            // spoil it.
            if (sums[c].w <= 0) continue;
            for (int a = 0; a < 3; ++a) {
                double x = sums[c].s[a] / sums[c].w;
                moved += (x - centres[c].x[a]) * (x - centres[c].x[a]);
                centres[c].x[a] = x;
            }
        }
        // Stops early once the centres hardly move or fewer than one point in a thousand changed
        // centre.
        if (moved < 0.01 || changed * 1000 < points.size()) break;
    }
}

// The mapping's own inverse table and diffusion rows.
std::vector<uint16_t> nearestOf(1 << 18, 0xFFFF);
// Errors in sixteenths, three components a pixel, with one spare pixel at each end of the row.
std::vector<int32_t> errorThisRow, errorNextRow;
int16_t mappingWidth = 0, mappingDiffuse = 0, rowsMapped = 0;

// Finds the nearest colour once for each 18-bit key and remembers it in nearestOf, where 0xFFFF
// means not yet looked up. Six-bit components 1, 2 and 3 make the key 4096 + 128 + 3 = 4227.
uint8_t NearestColour(int32_t red, int32_t green, int32_t blue) {
    uint32_t key = (static_cast<uint32_t>(sixBit[red]) << 12) | (static_cast<uint32_t>(sixBit[green]) << 6) |
                   sixBit[blue];
    if (nearestOf[key] != 0xFFFF) return static_cast<uint8_t>(nearestOf[key]);
    double x[3];
    // Measured from the key's colour and not from the bytes given, so the remembered answer
    // doesn't depend on which pixel of that key came first.
    ToSpace(shownOf[key >> 12], shownOf[(key >> 6) & 63], shownOf[key & 63], x);
    float x0 = static_cast<float>(x[0]), x1 = static_cast<float>(x[1]), x2 = static_cast<float>(x[2]);
    int32_t best = 0;
    float bestDistance = 3.4e38f;
    for (int16_t c = 0; c < colourSet.size; ++c) {
        float d0 = x0 - colourSet.space[c][0], d1 = x1 - colourSet.space[c][1], d2 = x2 - colourSet.space[c][2];
        float distance = d0 * d0 + d1 * d1 + d2 * d2;
        // On a tie the lowest index wins.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = c;
        }
    }
    nearestOf[key] = static_cast<uint16_t>(best);
    return static_cast<uint8_t>(best);
}

}  // namespace

int16_t ReferenceChooseColours(int16_t colours, PaletteEntry* chosen) {
    if (colours < 1) colours = 1;
    if (colours > 256) colours = 256;
    int16_t own = ChooseOwnColours(colours, chosen);
    // A nonzero count means the colours are already settled, and no boxes are made.
    if (own != 0) return own;
    std::vector<ColourPoint> points = CountedPoints();
    int16_t boxCount = BoxCount(colours);
    std::vector<ColourBox> boxes;
    boxes.push_back(MakeBox(points, 0, static_cast<int32_t>(points.size())));
    while (static_cast<int16_t>(boxes.size()) < boxCount) {
        // An index past the end stands for "no box can be split"; among equal gains the earliest
        // box wins, so the order of boxes matters.
        size_t best = boxes.size();
        for (size_t b = 0; b < boxes.size(); ++b) {
            if (boxes[b].splitAt <= boxes[b].begin) continue;
            if (best == boxes.size() || boxes[b].splitGain > boxes[best].splitGain) best = b;
        }
        if (best == boxes.size()) break;
        // A copy, because the left half overwrites this entry before the right half reads splitAt
        // and end.
        ColourBox box = boxes[best];
        boxes[best] = MakeBox(points, box.begin, box.splitAt);
        boxes.push_back(MakeBox(points, box.splitAt, box.end));
    }
    std::vector<ColourPoint> centres;
    std::vector<int32_t> assigned;
    CentresOfBoxes(points, boxes, centres, assigned);
    RefineAtEveryPoint(points, assigned, centres, RefinementPasses(points.size(), centres.size()));
    return ColoursOfCentres(centres, colours, chosen);
}

// Call after the colour set is settled and again whenever it changes: the remembered indices
// belong to the old set.
void ReferenceBeginColourMapping(int16_t width, int16_t diffuse) {
    std::fill(nearestOf.begin(), nearestOf.end(), 0xFFFF);
    mappingWidth = width > 0 ? width : 0;
    mappingDiffuse = diffuse && !colourSet.exact ? 1 : 0;
    rowsMapped = 0;
    errorThisRow.assign(3 * (static_cast<size_t>(mappingWidth) + 2), 0);
    errorNextRow = errorThisRow;
}

// Floyd-Steinberg on serpentine rows: 7/16 ahead, 3/16, 5/16 and 1/16 onto the next row
// behind, under and ahead, each pixel's error cut to the set's errorCut a component.
void ReferenceMapColourRow(const uint8_t* rgb, uint8_t* indices, int16_t count) {
    if (colourSet.size == 0) {
        memset(indices, 0, static_cast<size_t>(std::max<int16_t>(count, 0)));
        return;
    }
    if (!mappingDiffuse) {
        for (int16_t i = 0; i < count; ++i, rgb += 3) indices[i] = NearestColour(rgb[0], rgb[1], rgb[2]);
        return;
    }
    // A row wider than announced enlarges the buffers, drops the carried error and starts again
    // from left to right.
    if (count > mappingWidth) {
        mappingWidth = count;
        rowsMapped = 0;
        errorThisRow.assign(3 * (static_cast<size_t>(count) + 2), 0);
        errorNextRow = errorThisRow;
    }
    int32_t cut = colourSet.errorCut;
    const int32_t* shown[3] = {colourSet.shownRed, colourSet.shownGreen, colourSet.shownBlue};
    bool backwards = (rowsMapped++ & 1) != 0;
    int32_t step = backwards ? -1 : 1;
    // After the swap this buffer still holds errors already spent on an earlier row.
    std::fill(errorNextRow.begin(), errorNextRow.end(), 0);
    // Skipping the spare pixel lets x - 1 and x + 1 stay inside the buffer at both ends.
    int32_t* here = errorThisRow.data() + 3;
    int32_t* below = errorNextRow.data() + 3;
    for (int32_t n = 0, x = backwards ? count - 1 : 0; n < count; ++n, x += step) {
        int32_t value[3];
        // Rounds sixteenths to the nearest unit: 100 gives 108 >> 4 = 6.
        for (int k = 0; k < 3; ++k) value[k] = std::clamp(rgb[3 * x + k] + ((here[3 * x + k] + 8) >> 4), 0, 255);
        uint8_t c = NearestColour(value[0], value[1], value[2]);
        indices[x] = c;
        for (int k = 0; k < 3; ++k) {
            // An error of 10 spreads as 70, 30, 50 and 10, together 160 sixteenths.
            int32_t error = std::clamp(value[k] - shown[k][c], -cut, cut);
            here[3 * (x + step) + k] += 7 * error;
            below[3 * (x - step) + k] += 3 * error;
            below[3 * x + k] += 5 * error;
            below[3 * (x + step) + k] += error;
        }
    }
    // What was gathered below becomes the next call's own row, so rows must come in picture order.
    std::swap(errorThisRow, errorNextRow);
}
