#pragma once
// What the colour choice's files share: the comparison space, the counted colours as
// weighted points, the steps around the box splits and the refinement, and the colour set
// that rows are mapped to. colour_choice.cpp counts and chooses, colour_choice_boxes.cpp
// splits, colour_choice_refine.cpp refines, colour_choice_mapping.cpp maps rows; only
// they include it.
#include <cstdint>
#include <vector>

#include "image/image.h"

// Colours are compared in a space of lightness and two opponent axes (red against green,
// yellow against blue), a linear image of RGB, so that the mean of a cluster there is
// its mean in RGB. Lightness alone keeps too few hues among 16 colours; the opponent
// weight below keeps the small patches of colour a photo has without starving the greys
// (tried against the blurred PSNR and CIEDE2000 of photos).
constexpr double OpponentWeight = 0.85;

inline void ToSpace(double red, double green, double blue, double* x) {
    x[0] = 0.299 * red + 0.587 * green + 0.114 * blue;
    x[1] = OpponentWeight * (red - green);
    x[2] = OpponentWeight * (0.5 * (red + green) - blue);
}

// The inverse: with a = red - green and b = (red + green) / 2 - blue, lightness is
// green + 0.356 a - 0.114 b.
inline void FromSpace(const double* x, double* rgb) {
    double a = x[1] / OpponentWeight, b = x[2] / OpponentWeight;
    double green = x[0] - 0.356 * a + 0.114 * b;
    rgb[0] = green + a;
    rgb[1] = green;
    rgb[2] = green + 0.5 * a - b;
}

// The nearest 6-bit DAC value of an 8-bit component, and the 8-bit value a DAC value shows.
extern uint8_t sixBit[256];
extern uint8_t shownOf[64];
void BuildColourTables();

// A counted colour (or a cell of them) as a point of the space, its pixels as weight; a
// centre of the refinement, its weight unused.
struct ColourPoint {
    double x[3];
    double weight;
};

// The weight, the weighted sum and the weighted sum of squares of points: their mean and
// squared error. Points added in the same order give the same sums to the last bit.
struct ColourSums {
    double w = 0, s[3] = {0, 0, 0}, q = 0;
    void Add(const ColourPoint& p) {
        w += p.weight;
        for (int a = 0; a < 3; ++a) s[a] += p.weight * p.x[a];
        q += p.weight * (p.x[0] * p.x[0] + p.x[1] * p.x[1] + p.x[2] * p.x[2]);
    }
    double Error() const { return w > 0 ? q - (s[0] * s[0] + s[1] * s[1] + s[2] * s[2]) / w : 0; }
};

struct ColourBox {
    int32_t begin, end;   // points [begin, end)
    int32_t splitAt;      // where its best split's second half begins; begin if it has none
    double splitGain;     // how much that split lowers the weighted squared error
    int16_t axis;         // the axis its points are sorted along
};

// The picture's own colours when no more than `colours` were counted, at their 6-bit
// values, black among them where there is room: how many, or 0 when there are more.
int16_t ChooseOwnColours(int16_t colours, PaletteEntry* chosen);
// The counted colours as points, in the order of their keys; above some 16,000 of them
// the cells of 5 bits a component, each its pixels' mean.
std::vector<ColourPoint> CountedPoints();
// How many boxes the choice of `colours` splits the points into.
int16_t BoxCount(int16_t colours);

// The axis of the largest weighted spread of count points, whose sums are all.
int16_t AxisOfLargestSpread(const ColourPoint* points, int32_t count, const ColourSums& all);
// The best split of count points sorted along an axis, whose sums are all: the box's
// splitAt (from begin) and splitGain.
void FindBestSplit(const ColourPoint* points, int32_t count, const ColourSums& all, ColourBox* box);
// Splits the points into at most boxCount boxes, each time the box whose split lowers
// the error most; every box's points sorted along its axis, as a box's sort leaves them.
void SplitIntoBoxes(std::vector<ColourPoint>& points, int16_t boxCount, std::vector<ColourBox>& boxes);

// Each box's mean as a centre, and each point's box as its centre.
void CentresOfBoxes(const std::vector<ColourPoint>& points, const std::vector<ColourBox>& boxes,
                    std::vector<ColourPoint>& centres, std::vector<int32_t>& assigned);
// How many refinement passes at most for so many points and centres.
int RefinementPasses(size_t points, size_t centres);
// Lloyd passes over the points: each goes to its nearest centre, each centre moves to
// the mean of its points; a centre that loses all its points stays where it is. Ends
// after `passes`, or when the centres moved less than 0.1 together, or fewer than one
// point in 1000 changed centre. assigned[i] is point i's centre on entry.
void RefineCentres(const std::vector<ColourPoint>& points, std::vector<int32_t>& assigned,
                   std::vector<ColourPoint>& centres, int passes);
// The centres as display colours (6-bit, each once, black as colour 0) into chosen and
// the colour set: how many.
int16_t ColoursOfCentres(const std::vector<ColourPoint>& centres, int16_t colours, PaletteEntry* chosen);

// The colours mapped to: 6-bit entries, the 8-bit values they show, and those in the
// comparison space.
struct ColourSet {
    PaletteEntry entries[256] = {};
    int16_t size = 0;
    int32_t shownRed[256] = {}, shownGreen[256] = {}, shownBlue[256] = {};
    float space[256][3] = {};
    bool exact = false;      // the picture's own colours: no error to spread
    int32_t errorCut = 255;  // the most of a component's error that is spread
};
extern ColourSet colourSet;
