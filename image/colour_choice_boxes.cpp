// The first cut of the colour choice: the points split into boxes, each time the box
// whose best split lowers the error most (not the one of most error: a wide box of few
// pixels can gain less than a tight one of many), along the axis of the box's largest
// spread, where the two halves' error is least. Sorting each box along its axis would be
// most of the work, so the points are put in order along each of the three axes once, and
// a split keeps both halves in order along all three.
#include <cstring>
#include <numeric>
#include <vector>

#include "image/colour_choice_parts.h"

namespace {

// A box's points lie in order along an axis by that coordinate, ties by the next axis and
// then the last (so that the order does not depend on the build). No two points are alike
// in all three (two colours of the histogram, or the means of two of its cells, differ
// somewhere), so this is the one order any sort along the axis gives.

// An unsigned image of a coordinate that orders as the coordinate does.
uint64_t OrderKey(double value) {
    if (value == 0) value = 0;   // -0 and 0 are alike
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    return (bits >> 63) != 0 ? ~bits : bits | (uint64_t{1} << 63);
}

// rank[i]: how many distinct values of the coordinate lie below point i's; the number of
// distinct values. A radix sort of the coordinates' keys, 11 bits a pass, passing over the
// digits that all keys share.
constexpr int DigitBits = 11, Digits = (64 + DigitBits - 1) / DigitBits;
constexpr uint32_t DigitValues = 1u << DigitBits;

int32_t RankCoordinate(const std::vector<ColourPoint>& points, int16_t axis, std::vector<int32_t>& rank) {
    size_t n = points.size();
    rank.resize(n);
    if (n == 0) return 0;
    std::vector<uint64_t> keys(n), keysOut(n);
    std::vector<int32_t> order(n), orderOut(n);
    static uint32_t counts[Digits][DigitValues];
    memset(counts, 0, sizeof counts);
    for (size_t i = 0; i < n; ++i) {
        keys[i] = OrderKey(points[i].x[axis]);
        order[i] = static_cast<int32_t>(i);
        for (int digit = 0; digit < Digits; ++digit) counts[digit][keys[i] >> (DigitBits * digit) & (DigitValues - 1)]++;
    }
    for (int digit = 0; digit < Digits; ++digit) {
        uint32_t* count = counts[digit];
        int shift = DigitBits * digit;
        if (count[keys[0] >> shift & (DigitValues - 1)] == n) continue;
        uint32_t start = 0;
        for (uint32_t value = 0; value < DigitValues; ++value) {
            uint32_t here = count[value];
            count[value] = start;
            start += here;
        }
        for (size_t i = 0; i < n; ++i) {
            uint32_t to = count[keys[i] >> shift & (DigitValues - 1)]++;
            keysOut[to] = keys[i];
            orderOut[to] = order[i];
        }
        keys.swap(keysOut);
        order.swap(orderOut);
    }
    int32_t ranks = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && keys[i] != keys[i - 1]) ranks++;
        rank[static_cast<size_t>(order[i])] = ranks;
    }
    return ranks + 1;
}

// A stable sort of point numbers by their rank.
void SortByRank(std::vector<int32_t>& order, const std::vector<int32_t>& rank, int32_t ranks,
                std::vector<int32_t>& scratch) {
    std::vector<uint32_t> count(static_cast<size_t>(ranks) + 1, 0);
    for (int32_t p : order) count[static_cast<size_t>(rank[p]) + 1]++;
    for (size_t r = 1; r < count.size(); ++r) count[r] += count[r - 1];
    for (int32_t p : order) scratch[count[static_cast<size_t>(rank[p])]++] = p;
    order.swap(scratch);
}

struct BoxSplitting {
    const std::vector<ColourPoint>* points = nullptr;
    std::vector<int32_t> along[3];     // point numbers in order along each axis, box by box
    std::vector<ColourPoint> gathered; // a box's points, gathered in one order
    std::vector<uint8_t> inSecondHalf; // by point number, for the split being made
    std::vector<int32_t> scratch;
};
BoxSplitting splitting;

void Gather(const int32_t* numbers, int32_t count) {
    const std::vector<ColourPoint>& points = *splitting.points;
    splitting.gathered.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) splitting.gathered[static_cast<size_t>(i)] = points[static_cast<size_t>(numbers[i])];
}

// The box of the points at [begin, end), which lie in the order `lying` (point numbers,
// by place): its sums taken in that order, its axis, and its best split along it.
ColourBox MakeBox(int32_t begin, int32_t end, const std::vector<int32_t>& lying) {
    ColourBox box{begin, end, begin, 0, 0};
    int32_t count = end - begin;
    if (count < 2) return box;
    Gather(lying.data() + begin, count);
    ColourSums all;
    for (const ColourPoint& p : splitting.gathered) all.Add(p);
    box.axis = AxisOfLargestSpread(splitting.gathered.data(), count, all);
    Gather(splitting.along[box.axis].data() + begin, count);
    FindBestSplit(splitting.gathered.data(), count, all, &box);
    return box;
}

// The box's points past its split into the second half along the other two axes too,
// each half in the order it had.
void PartitionAtSplit(const ColourBox& box) {
    BoxSplitting& s = splitting;
    const std::vector<int32_t>& sorted = s.along[box.axis];
    for (int32_t i = box.begin; i < box.end; ++i) s.inSecondHalf[static_cast<size_t>(sorted[i])] = i >= box.splitAt;
    for (int16_t axis = 0; axis < 3; ++axis) {
        if (axis == box.axis) continue;
        int32_t* order = s.along[axis].data();
        int32_t first = box.begin, secondCount = 0;
        // Each point written to both places, and the place of its half moved on: no
        // branch for a choice that goes either way.
        for (int32_t i = box.begin; i < box.end; ++i) {
            int32_t p = order[i];
            int32_t second = s.inSecondHalf[static_cast<size_t>(p)];
            order[first] = p;
            s.scratch[static_cast<size_t>(secondCount)] = p;
            first += 1 - second;
            secondCount += second;
        }
        memcpy(order + first, s.scratch.data(), static_cast<size_t>(secondCount) * sizeof(int32_t));
    }
}

}  // namespace

void SplitIntoBoxes(std::vector<ColourPoint>& points, int16_t boxCount, std::vector<ColourBox>& boxes) {
    BoxSplitting& s = splitting;
    size_t n = points.size();
    s.points = &points;
    std::vector<int32_t> rank[3];
    int32_t ranks[3];
    for (int16_t axis = 0; axis < 3; ++axis) ranks[axis] = RankCoordinate(points, axis, rank[axis]);
    std::vector<int32_t> start(n);
    std::iota(start.begin(), start.end(), 0);
    s.scratch.resize(n);
    for (int16_t axis = 0; axis < 3; ++axis) {
        s.along[axis] = start;
        for (int16_t key : {static_cast<int16_t>((axis + 2) % 3), static_cast<int16_t>((axis + 1) % 3), axis})
            SortByRank(s.along[axis], rank[key], ranks[key], s.scratch);
    }
    s.inSecondHalf.assign(n, 0);

    boxes.clear();
    boxes.push_back(MakeBox(0, static_cast<int32_t>(n), start));
    while (static_cast<int16_t>(boxes.size()) < boxCount) {
        size_t best = boxes.size();
        for (size_t b = 0; b < boxes.size(); ++b) {
            if (boxes[b].splitAt <= boxes[b].begin) continue;
            if (best == boxes.size() || boxes[b].splitGain > boxes[best].splitGain) best = b;
        }
        if (best == boxes.size()) break;   // every box a single cell
        ColourBox box = boxes[best];
        PartitionAtSplit(box);
        boxes[best] = MakeBox(box.begin, box.splitAt, s.along[box.axis]);
        boxes.push_back(MakeBox(box.splitAt, box.end, s.along[box.axis]));
    }

    // The points in the order the boxes' sorts leave them: each box along its axis.
    std::vector<ColourPoint> placed(n);
    for (const ColourBox& box : boxes)
        for (int32_t i = box.begin; i < box.end; ++i)
            placed[static_cast<size_t>(i)] = points[static_cast<size_t>(s.along[box.axis][static_cast<size_t>(i)])];
    points.swap(placed);
    s.points = nullptr;
}
