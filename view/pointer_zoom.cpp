// Zooming about a point: the image column and row under the pointer found from where the
// drawing puts each one, then the origin that puts them back under it at the new level.
#include "view/pointer_zoom.h"

#include <cmath>

#include "image/video_mode.h"
#include "view/view_state.h"
#include "view/zoom_turn.h"

namespace {

// A distance in source pixels along the drawing's direction as screen pixels: f copies
// zoomed in (their middle), every f-th kept zoomed out.
double ScreenDistance(int32_t distance) {
    int16_t level = viewState.zoomLevel;
    int32_t f = ZoomFactor();
    if (level > 0) return static_cast<double>(distance) * f + f / 2;
    if (level < 0) return static_cast<double>(distance) / f;
    return distance;
}

// 1 when the drawing shows this distance at all: zoomed out it keeps every f-th.
bool Kept(int32_t distance) { return viewState.zoomLevel >= 0 || distance % ZoomFactor() == 0; }

// Source pixels from the first drawn one to the column, as the row transform samples.
int32_t ColumnDistance(int32_t column) {
    const ViewState& v = viewState;
    if (!v.flipHorizontal) return column - v.originX;
    int32_t start = displayInfo.screenWidth < v.scaledWidth ? v.originX + v.viewWidth - 1 : v.imageWidth - 1;
    return start - column;
}

// Rows from the view's first as the drawing places them (mirrored when flipped).
int32_t RowDistance(int32_t row) {
    const ViewState& v = viewState;
    int32_t p = row - v.originY;
    if (!v.flipVertical) return p;
    int16_t extent = (v.rotation & 1) ? displayInfo.screenWidth : displayInfo.screenHeight;
    int32_t n = extent < v.scaledHeight ? v.viewHeight : v.imageHeight;
    return n - 1 - p;
}

// The image column or row whose kept centre lies nearest the screen coordinate.
int32_t NearestShown(int32_t size, bool columns, double at) {
    int32_t best = 0;
    double bestGap = 1e18;
    for (int32_t i = 0; i < size; ++i) {
        if (!Kept(columns ? ColumnDistance(i) : RowDistance(i))) continue;
        double gap = std::fabs((columns ? ScreenOfImageColumn(i) : ScreenOfImageRow(i)) - at);
        if (gap < bestGap) best = i, bestGap = gap;
    }
    return best;
}

// The origin (of columns or rows) that brings the image column or row nearest to the
// screen coordinate at the zoom level set now.
void PlaceUnder(bool columns, int32_t which, double at) {
    ViewState& v = viewState;
    int16_t& origin = columns ? v.originX : v.originY;
    int32_t size = columns ? v.imageWidth : v.imageHeight;
    int16_t best = 0;
    double bestGap = 1e18;
    for (int32_t candidate = 0; candidate <= size; ++candidate) {
        origin = static_cast<int16_t>(candidate);
        LayoutView();   // brings the origin back into the image
        double gap = std::fabs((columns ? ScreenOfImageColumn(which) : ScreenOfImageRow(which)) - at);
        if (gap < bestGap) best = origin, bestGap = gap;
    }
    origin = best;
}

// The level a notch leads to, held as + and - hold it.
int16_t NextLevel(int16_t direction) {
    const ViewState& v = viewState;
    int16_t level = static_cast<int16_t>(v.zoomLevel + 2 * direction);
    if (level > MaxZoomLevel || level < -MaxZoomLevel) return v.zoomLevel;
    if (level > 0 && (static_cast<int32_t>(v.imageWidth) * level > MaxScaledSize ||
                      static_cast<int32_t>(v.imageHeight) * level > MaxScaledSize))
        return v.zoomLevel;
    return level;
}

}  // namespace

double ScreenOfImageColumn(int32_t column) {
    const ViewState& v = viewState;
    double along = ScreenDistance(ColumnDistance(column));
    return (v.rotation & 1) ? along + v.screenTop : along + v.screenLeft;
}

double ScreenOfImageRow(int32_t row) {
    const ViewState& v = viewState;
    double along = ScreenDistance(RowDistance(row));
    if ((v.rotation & 1) == 0) return along + v.screenTop;
    if (v.rotation == 3) return along + v.screenLeft;
    // Turned clockwise the view's first row is the rightmost column: N - 1 - pos, N the
    // columns the rows take (those kept when zoomed out), the copies of a row leftwards.
    int32_t f = ZoomFactor();
    int32_t rows = v.zoomLevel < 0 ? (static_cast<int32_t>(v.imageHeight) + f - 1) / f : v.scaledHeight;
    int32_t n = displayInfo.screenWidth < rows ? displayInfo.screenWidth : rows;
    double first = v.zoomLevel > 0 ? along - f / 2 : along;   // where the row's first copy is
    double centre = v.zoomLevel > 0 ? (n - 1 - first) - f / 2 : n - 1 - first;
    return centre + v.screenLeft;
}

void ZoomAboutPoint(int16_t notches, int16_t x, int16_t y) {
    ViewState& v = viewState;
    int16_t direction = static_cast<int16_t>(notches > 0 ? 1 : -1);
    int16_t count = static_cast<int16_t>(notches > 0 ? notches : -notches);
    int16_t clear = 0;
    for (int16_t i = 0; i < count; ++i) {
        int16_t level = NextLevel(direction);
        if (level == v.zoomLevel) break;
        LayoutView();
        // Columns lie across the screen, or down it in a quarter-turned view.
        double columnAt = (v.rotation & 1) ? y : x;
        double rowAt = (v.rotation & 1) ? x : y;
        int32_t column = NearestShown(v.imageWidth, true, columnAt);
        int32_t row = NearestShown(v.imageHeight, false, rowAt);
        v.zoomLevel = level;
        SetScaledSize();
        PlaceUnder(true, column, columnAt);
        PlaceUnder(false, row, rowAt);
        if (direction < 0) clear = 1;
    }
    LayoutAndRedraw(clear != 0 || direction < 0);
}
