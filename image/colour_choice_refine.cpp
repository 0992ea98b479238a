// The refinement of the colour choice: Lloyd passes with bounds. Among few centres each
// point keeps an upper bound on its distance to its own centre and a lower bound on its
// distance to every other; as the centres move the bounds widen by the moves, and while
// the upper one stays below the lower one (or below half the way to the nearest other
// centre) the point cannot change centre and is passed over. Among many (256 colours) a
// point's lower bound would fall with the centre that moved most and seldom pass a point
// over; there each point looks only at the centres near enough its own that a point of it
// could look at them. Either way a centre none of whose points changed keeps its sums, so
// only the others are summed again. The choice is the one of plain passes to the last bit:
// each looked-at point is decided as they decide it, the bounds are only trusted with a
// margin far above rounding, and sums are taken in the points' order.
#include <cmath>
#include <vector>

#include "image/colour_choice_parts.h"

namespace {

// The bounds are trusted only where they clear each other by this much, relative and
// absolute: rounding in the distances and in the bounds' sums is some 1e-14 of them.
constexpr double Margin = 1e-9;
constexpr size_t MostCentresBounded = 16;

double Distance2(const double* a, const double* b) {
    double d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
    return d0 * d0 + d1 * d1 + d2 * d2;
}

struct Refinement {
    std::vector<ColourSums> sums;
    std::vector<double> apart, nearestApart, halfWay, moved;
    std::vector<double> upper, lower;      // by point, as distances
    std::vector<uint8_t> bounded, changed; // by point, by centre
    std::vector<double> ownDistance, reach;   // by point, by centre (without bounds)
    std::vector<int32_t> candidates;          // each centre's, one list after the other
    std::vector<size_t> candidatesFrom;
};
Refinement refinement;

}  // namespace

void RefineCentres(const std::vector<ColourPoint>& points, std::vector<int32_t>& assigned,
                   std::vector<ColourPoint>& centres, int passes) {
    Refinement& r = refinement;
    size_t k = centres.size(), n = points.size();
    r.sums.assign(k, ColourSums{});
    for (size_t i = 0; i < n; ++i) r.sums[static_cast<size_t>(assigned[i])].Add(points[i]);
    r.apart.assign(k * k, 0);
    r.nearestApart.assign(k, 0);
    r.halfWay.assign(k, 0);
    r.moved.assign(k, 0);
    r.upper.assign(n, 0);
    r.lower.assign(n, 0);
    r.bounded.assign(n, 0);
    r.changed.assign(k, 0);
    bool bounds = k <= MostCentresBounded;
    double mostMoved = 0, nextMostMoved = 0;   // of the last pass's moves, and which centre
    size_t mostMovedCentre = k;
    for (int pass = 0; pass < passes; ++pass) {
        for (size_t c = 0; c < k; ++c) {
            r.nearestApart[c] = 1e300;
            for (size_t j = 0; j < k; ++j) {
                r.apart[c * k + j] = Distance2(centres[c].x, centres[j].x);
                if (j != c && r.apart[c * k + j] < r.nearestApart[c]) r.nearestApart[c] = r.apart[c * k + j];
            }
            r.halfWay[c] = std::sqrt(r.nearestApart[c]) / 2;
            r.changed[c] = 0;
        }
        size_t changes = 0;
        // The records' arrays in locals, which the stores of the loop cannot move.
        const ColourPoint* point = points.data();
        const ColourPoint* centre = centres.data();
        int32_t* owner = assigned.data();
        double* upper = r.upper.data();
        double* lower = r.lower.data();
        uint8_t* bounded = r.bounded.data();
        uint8_t* changed = r.changed.data();
        const double* moved = r.moved.data();
        const double* halfWay = r.halfWay.data();
        const double* apart = r.apart.data();
        const double* nearestApart = r.nearestApart.data();
        if (!bounds) {
            // Among many centres the points' own distances first, and then for each centre
            // the others nearer it than twice the farthest of its points: in their order,
            // the only ones a point of it looks at.
            r.ownDistance.resize(n);
            r.reach.assign(k, 0);
            for (size_t i = 0; i < n; ++i) {
                size_t own = static_cast<size_t>(owner[i]);
                r.ownDistance[i] = Distance2(point[i].x, centre[own].x);
                r.reach[own] = std::max(r.reach[own], 4 * r.ownDistance[i]);
            }
            r.candidates.clear();
            r.candidatesFrom.assign(k + 1, 0);
            for (size_t c = 0; c < k; ++c) {
                for (size_t j = 0; j < k; ++j)
                    if (apart[c * k + j] < r.reach[c]) r.candidates.push_back(static_cast<int32_t>(j));
                r.candidatesFrom[c + 1] = r.candidates.size();
            }
        }
        for (size_t i = 0; i < n; ++i) {
            const ColourPoint& p = point[i];
            int32_t own = owner[i];
            if (bounds && bounded[i]) {
                upper[i] += moved[static_cast<size_t>(own)];
                lower[i] -= static_cast<size_t>(own) == mostMovedCentre ? nextMostMoved : mostMoved;
                double bar = std::max(lower[i], halfWay[static_cast<size_t>(own)]);
                if (upper[i] * (1 + Margin) + Margin < bar) continue;
            }
            // A centre twice as far from the point's own centre as the point is cannot be
            // nearer, and a point nearer its centre than half the way to the next centre
            // stays without a look at the others.
            int32_t best = own;
            double ownDistance = bounds ? Distance2(p.x, centre[own].x) : r.ownDistance[i];
            double bestDistance = ownDistance;
            double least = 1e300, nextLeast = 1e300;   // the two least distances looked at (squared)
            int32_t leastCentre = -1;
            double farApart = 1e300;   // the nearest to the own centre of those not looked at
            if (4 * ownDistance > nearestApart[static_cast<size_t>(own)] && !bounds) {
                const double* fromOwn = &apart[static_cast<size_t>(own) * k];
                for (size_t at = r.candidatesFrom[static_cast<size_t>(own)]; at < r.candidatesFrom[static_cast<size_t>(own) + 1]; ++at) {
                    size_t j = static_cast<size_t>(r.candidates[at]);
                    if (fromOwn[j] >= 4 * ownDistance) continue;
                    double distance = Distance2(p.x, centre[j].x);
                    if (distance < bestDistance) bestDistance = distance, best = static_cast<int32_t>(j);
                }
            } else if (4 * ownDistance > nearestApart[static_cast<size_t>(own)]) {
                const double* fromOwn = &apart[static_cast<size_t>(own) * k];
                for (size_t j = 0; j < k; ++j) {
                    if (fromOwn[j] >= 4 * ownDistance) {
                        farApart = std::min(farApart, fromOwn[j]);
                        continue;
                    }
                    double distance = Distance2(p.x, centre[j].x);
                    if (distance < bestDistance) bestDistance = distance, best = static_cast<int32_t>(j);
                    if (distance < least) nextLeast = least, least = distance, leastCentre = static_cast<int32_t>(j);
                    else if (distance < nextLeast) nextLeast = distance;
                }
            } else {
                farApart = nearestApart[static_cast<size_t>(own)];
            }
            if (bounds) {
                // Those not looked at are at least as far from the point as from the own
                // centre less the point's way to it.
                double farBound = std::sqrt(farApart) - std::sqrt(ownDistance);
                upper[i] = std::sqrt(bestDistance);
                // The nearest looked-at centre but the best: the least one unless that is the best.
                double other = leastCentre == best ? nextLeast : least;
                lower[i] = std::min(std::sqrt(other), farBound);
                bounded[i] = 1;
            }
            if (best != own) {
                changes++;
                changed[static_cast<size_t>(own)] = changed[static_cast<size_t>(best)] = 1;
                owner[i] = best;
            }
        }
        // The sums of the centres whose points changed, afresh in the points' order.
        for (size_t c = 0; c < k; ++c)
            if (r.changed[c]) r.sums[c] = ColourSums{};
        for (size_t i = 0; i < n; ++i) {
            size_t c = static_cast<size_t>(assigned[i]);
            if (r.changed[c]) r.sums[c].Add(points[i]);
        }
        double movedInAll = 0;
        mostMoved = nextMostMoved = 0;
        mostMovedCentre = k;
        for (size_t c = 0; c < k; ++c) {
            r.moved[c] = 0;
            if (!r.changed[c] || r.sums[c].w <= 0) continue;
            double squared = 0;
            for (int a = 0; a < 3; ++a) {
                double x = r.sums[c].s[a] / r.sums[c].w;
                double step = (x - centres[c].x[a]) * (x - centres[c].x[a]);
                movedInAll += step;
                squared += step;
                centres[c].x[a] = x;
            }
            r.moved[c] = std::sqrt(squared);
            if (r.moved[c] > mostMoved) nextMostMoved = mostMoved, mostMoved = r.moved[c], mostMovedCentre = c;
            else if (r.moved[c] > nextMostMoved) nextMostMoved = r.moved[c];
        }
        if (movedInAll < 0.01 || changes * 1000 < n) break;
    }
}
