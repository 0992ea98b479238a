// The view's geometry: view size from the screen, zoom and rotation, the origin held in
// the image, and the eight view steps with their edge tests.
#include "view/view_state.h"

#include "image/image.h"
#include "image/video_mode.h"
#include "platform/graph.h"
#include "view/draw.h"
#include "view/orientation.h"
#include "view/status_line.h"

ViewState viewState;

void ResetViewState() {
    uint16_t interrupted = viewState.drawInterrupted;
    viewState = ViewState{};
    viewState.drawInterrupted = interrupted;
}

void TakeLoadedImage(int16_t width, int16_t height) {
    ViewState& v = viewState;
    v.renderRow = static_cast<uint16_t>(height < displayInfo.screenHeight ? height : displayInfo.screenHeight);
    v.imageWidth = static_cast<uint16_t>(width);
    v.imageHeight = static_cast<uint16_t>(height);
    v.scaledWidth = width;
    v.scaledHeight = height;
    v.viewWidth = static_cast<uint16_t>(displayInfo.screenWidth);
    v.viewHeight = static_cast<uint16_t>(displayInfo.screenHeight);
    // A photo starts as the camera held it; the progress picture, drawn as the rows are
    // stored, then makes way for it.
    TurnViewToOrientation(imageInfo.orientation);
    PlaceOriginAtUprightCorner(imageInfo.orientation);
    if (imageInfo.orientation > 1 && imageInfo.orientation <= 8 && !loadOffScreen) _clearscreen(_GCLEARSCREEN);
}

uint16_t ZoomFactor() {
    int16_t level = viewState.zoomLevel;
    if (level == 0) return 1;
    return static_cast<uint16_t>(level < 0 ? -level : level);
}

uint16_t MaxOriginX() {
    ViewState& v = viewState;
    if (static_cast<int16_t>(v.imageWidth) > static_cast<int16_t>(v.viewWidth))
        return static_cast<uint16_t>(v.imageWidth - v.viewWidth);
    return 0;
}

int32_t ShownSize(uint16_t n, int16_t zoomLevel) {
    if (zoomLevel > 0) return static_cast<int32_t>(n) * zoomLevel;
    if (zoomLevel < 0) return (static_cast<int32_t>(n) - zoomLevel - 1) / -zoomLevel;
    return n;
}

namespace {

// Keeps one origin inside the image: below 0 goes to 0, past the end to the last
// origin that fills the view (0 when the image is smaller than the view).
int16_t ClampOrigin(int16_t origin, uint16_t viewSize, uint16_t imageSize) {
    if (origin < 0) return 0;
    if (static_cast<uint16_t>(origin + viewSize) > imageSize) {
        if (static_cast<int16_t>(imageSize) > static_cast<int16_t>(viewSize))
            return static_cast<int16_t>(imageSize - viewSize);
        return 0;
    }
    return origin;
}

}  // namespace

void LayoutView() {
    ViewState& v = viewState;
    uint16_t across = static_cast<uint16_t>(displayInfo.screenWidth);
    uint16_t down = static_cast<uint16_t>(displayInfo.screenHeight);
    if (v.rotation & 1) {
        across = static_cast<uint16_t>(displayInfo.screenHeight);
        down = static_cast<uint16_t>(displayInfo.screenWidth);
    }
    uint16_t f = ZoomFactor();
    if (v.zoomLevel > 0) {
        v.viewWidth = static_cast<uint16_t>(across / f);
        v.viewHeight = static_cast<uint16_t>(down / f);
    } else {
        v.viewWidth = static_cast<uint16_t>(across * f);
        v.viewHeight = static_cast<uint16_t>(down * f);
    }
    v.originY = ClampOrigin(v.originY, v.viewHeight, v.imageHeight);
    v.originX = ClampOrigin(v.originX, v.viewWidth, v.imageWidth);
    v.sourceRow = static_cast<uint16_t>(v.originY);
    // A centred picture that is smaller than the screen along a side has the spare
    // pixels shared out on both sides of it.
    v.screenLeft = 0;
    v.screenTop = 0;
    if (v.centred) {
        int32_t acrossShown = ShownSize((v.rotation & 1) ? v.imageHeight : v.imageWidth, v.zoomLevel);
        int32_t downShown = ShownSize((v.rotation & 1) ? v.imageWidth : v.imageHeight, v.zoomLevel);
        // In the planar and two-colour modes rows start on a whole byte (8 pixels), where
        // the blit copies bytes instead of setting pixels one by one.
        int16_t align = displayInfo.bitsPerPixel == 8 ? 1 : 8;
        if (acrossShown < displayInfo.screenWidth)
            v.screenLeft = static_cast<int16_t>((displayInfo.screenWidth - acrossShown) / 2 / align * align);
        if (downShown < displayInfo.screenHeight)
            v.screenTop = static_cast<int16_t>((displayInfo.screenHeight - downShown) / 2);
    }
}

int16_t LayoutAndRedraw(int16_t clear) {
    LayoutView();
    if (clear != 0) _clearscreen(_GCLEARSCREEN);
    int16_t interrupted = DrawView();
    DrawStatusLine();   // over the picture, after it
    return interrupted;
}

// The view steps. Each does nothing at its edge after a complete drawing; after an
// interrupted one it always moves (or redraws the same view), and LayoutAndRedraw
// brings an overshooting origin back. The edge tests use the screen size unswapped,
// also in quarter-turn views.

namespace {

int16_t BottomReached() {
    const ViewState& v = viewState;
    return v.renderRow >= v.imageHeight || displayInfo.screenHeight >= v.scaledHeight;
}

int16_t StepOrigin(int16_t atEdge, int16_t& origin, int16_t change) {
    if (viewState.drawInterrupted == 0 && atEdge) return 0;
    origin = static_cast<int16_t>(origin + change);
    return 1;
}

}  // namespace

int16_t ScrollUp() {
    ViewState& v = viewState;
    return StepOrigin(v.originY == 0, v.originY, static_cast<int16_t>(-v.scrollStep));
}

int16_t PageUp() {
    ViewState& v = viewState;
    return StepOrigin(v.originY == 0, v.originY, static_cast<int16_t>(-v.viewHeight));
}

int16_t ScrollLeft() {
    ViewState& v = viewState;
    return StepOrigin(v.originX == 0, v.originX, static_cast<int16_t>(-v.scrollStep));
}

int16_t PageLeft() {
    ViewState& v = viewState;
    return StepOrigin(v.originX == 0, v.originX, static_cast<int16_t>(-v.viewWidth));
}

int16_t ScrollDown() {
    ViewState& v = viewState;
    return StepOrigin(BottomReached(), v.originY, static_cast<int16_t>(v.scrollStep));
}

int16_t PageDown() {
    ViewState& v = viewState;
    return StepOrigin(BottomReached(), v.originY, static_cast<int16_t>(v.viewHeight));
}

int16_t ScrollRight() {
    ViewState& v = viewState;
    int16_t atEdge = static_cast<uint16_t>(v.originX) >= MaxOriginX() ||
                     displayInfo.screenWidth >= v.scaledWidth;
    return StepOrigin(atEdge, v.originX, static_cast<int16_t>(v.scrollStep));
}

int16_t PageRight() {
    ViewState& v = viewState;
    int16_t atEdge = static_cast<uint16_t>(v.originX + v.viewWidth) >= v.imageWidth ||
                     displayInfo.screenWidth >= v.scaledWidth;
    return StepOrigin(atEdge, v.originX, static_cast<int16_t>(v.viewWidth));
}
