// Fit to the screen: a zoom level chosen for the picture's turned size, and the picture
// centred.
#include "view/fit.h"

#include "image/video_mode.h"
#include "view/view_state.h"
#include "view/zoom_turn.h"

namespace {

int16_t Fits(uint16_t across, uint16_t down, int16_t level, int16_t screenWidth, int16_t screenHeight) {
    // Tested before the shown size is worked out, and in 32 bits, since a 16-bit product would
    // wrap: 2000 * 40 is 80000.
    if (level > 0 && (static_cast<int32_t>(across) * level > MaxScaledSize ||
                      static_cast<int32_t>(down) * level > MaxScaledSize))
        return 0;
    return ShownSize(across, level) <= screenWidth && ShownSize(down, level) <= screenHeight;
}

}  // namespace

int16_t FitZoomLevel(uint16_t width, uint16_t height, uint16_t rotation, int16_t screenWidth, int16_t screenHeight) {
    // An odd rotation is a quarter turn, so the sides swap: 320 x 200 is tested as 200 across and
    // 320 down.
    uint16_t across = (rotation & 1) ? height : width;
    uint16_t down = (rotation & 1) ? width : height;
    // Going from the largest level down makes the first fit the largest one; the lowest level is
    // returned untested.
    for (int16_t level = MaxZoomLevel; level > -MaxZoomLevel; level = static_cast<int16_t>(level - 2))
        if (Fits(across, down, level, screenWidth, screenHeight)) return level;
    return -MaxZoomLevel;
}

void FitToScreen() {
    ViewState& v = viewState;
    v.zoomLevel = FitZoomLevel(v.imageWidth, v.imageHeight, v.rotation, displayInfo.screenWidth, displayInfo.screenHeight);
    // Needs the new zoomLevel and comes before the layout, the order ZoomAboutPoint keeps too.
    SetScaledSize();
    v.originX = 0;
    v.originY = 0;
    v.centred = 1;
    // The 1 clears the screen, or a smaller picture would leave parts of the old one around it.
    LayoutAndRedraw(1);
}
