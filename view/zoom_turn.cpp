// Zoom, quarter turns and the start view: the changes of ViewState that command keys
// make, each followed by a drawing.
#include "view/zoom_turn.h"

#include "image/image.h"
#include "image/video_mode.h"
#include "view/colour_offsets.h"
#include "view/orientation.h"
#include "view/view_state.h"

namespace {

void Toggle(uint16_t& flag) { flag = static_cast<uint16_t>(flag ^ 1); }

}  // namespace

void SetScaledSize() {
    ViewState& v = viewState;
    int16_t level = v.zoomLevel;
    if (level > 0) {
        v.scaledWidth = static_cast<int16_t>(v.imageWidth * level);
        v.scaledHeight = static_cast<int16_t>(v.imageHeight * level);
    } else if (level == 0) {
        v.scaledWidth = static_cast<int16_t>(v.imageWidth);
        v.scaledHeight = static_cast<int16_t>(v.imageHeight);
    } else {
        v.scaledWidth = static_cast<int16_t>(v.imageWidth / -level);
        v.scaledHeight = static_cast<int16_t>(v.imageHeight / -level);
    }
}

void ZoomIn() {
    ViewState& v = viewState;
    if (v.zoomLevel < MaxZoomLevel) {
        int16_t level = static_cast<int16_t>(v.zoomLevel + 2);
        // The scaled size is 16-bit signed: a level whose scaled width or height would
        // pass 32767 is not taken, and the view is drawn again as it is.
        if (level <= 0 || (static_cast<int32_t>(v.imageWidth) * level <= MaxScaledSize &&
                           static_cast<int32_t>(v.imageHeight) * level <= MaxScaledSize))
            v.zoomLevel = level;
    }
    SetScaledSize();
    LayoutAndRedraw(0);
}

void ZoomOut() {
    ViewState& v = viewState;
    if (v.zoomLevel > -MaxZoomLevel) v.zoomLevel = static_cast<int16_t>(v.zoomLevel - 2);
    SetScaledSize();
    LayoutAndRedraw(1);
}

namespace {

void SwapViewSize() {
    ViewState& v = viewState;
    uint16_t width = v.viewWidth;
    v.viewWidth = v.viewHeight;
    v.viewHeight = width;
}

}  // namespace

// Rotation and the two flips together give the orientation; each quarter turn
// toggles the flips that keep the picture turning the same way.
void TurnClockwise() {
    ViewState& v = viewState;
    switch (v.rotation) {
    case 1: Toggle(v.flipVertical); Toggle(v.flipHorizontal); break;
    case 2: Toggle(v.flipVertical); break;
    case 3: Toggle(v.flipHorizontal); break;
    default: break;
    }
    v.rotation = static_cast<uint16_t>((v.rotation + 1) & 3);
    SwapViewSize();
    LayoutAndRedraw(1);
}

void TurnCounterClockwise() {
    ViewState& v = viewState;
    switch (v.rotation) {
    case 2: Toggle(v.flipVertical); Toggle(v.flipHorizontal); break;
    case 3: Toggle(v.flipVertical); break;
    case 0: Toggle(v.flipHorizontal); break;
    default: break;
    }
    v.rotation = static_cast<uint16_t>((v.rotation + 3) & 3);
    SwapViewSize();
    LayoutAndRedraw(1);
}

void StartView(int16_t clear) {
    ViewState& v = viewState;
    if (displayInfo.bitsPerPixel >= 4 && imageInfo.bitsPerPixel >= 4)
        ProgramPalette(DisplayPaletteSize());
    v.invert = 0;
    TurnViewToOrientation(imageInfo.orientation);   // a photo as the camera held it
    v.zoomLevel = 0;
    v.centred = 0;
    v.scaledWidth = static_cast<int16_t>(v.imageWidth);
    v.scaledHeight = static_cast<int16_t>(v.imageHeight);
    PlaceOriginAtUprightCorner(imageInfo.orientation);
    v.viewWidth = static_cast<uint16_t>(displayInfo.screenWidth);
    v.viewHeight = static_cast<uint16_t>(displayInfo.screenHeight);
    LayoutAndRedraw(clear);
    ResetColourOffsets();
}

void ReturnToView(const ViewState& before) {
    ViewState& v = viewState;
    v.zoomLevel = before.zoomLevel;
    v.rotation = before.rotation;
    v.flipVertical = before.flipVertical;
    v.flipHorizontal = before.flipHorizontal;
    v.invert = before.invert;
    v.originX = before.originX;
    v.originY = before.originY;
    v.viewWidth = before.viewWidth;
    v.viewHeight = before.viewHeight;
    v.scaledWidth = before.scaledWidth;
    v.scaledHeight = before.scaledHeight;
}
