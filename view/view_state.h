#pragma once
// Which part of the stored image is on screen, and how.
#include <cstdint>

struct ViewState {
    int16_t zoomLevel = 0;        // even, -40 to 40
    uint16_t rotation = 0;        // quarter turns clockwise
    uint16_t flipVertical = 0;
    uint16_t flipHorizontal = 0;
    uint16_t invert = 0;
    int16_t originX = 0;
    int16_t originY = 0;
    uint16_t viewWidth = 0;       // image columns the screen holds
    uint16_t viewHeight = 0;
    int16_t scaledWidth = 0;      // image size after zoom
    int16_t scaledHeight = 0;
    uint16_t imageWidth = 0;
    uint16_t imageHeight = 0;
    uint16_t scrollStep = 0;      // 25 once a load has begun
    uint16_t drawInterrupted = 0;
    uint16_t sourceRow = 0;
    uint16_t renderRow = 0;
    uint8_t lastKeyCode = 0;
    uint16_t centred = 0;         // 1 after a fit: a picture smaller than the screen is centred
    int16_t screenLeft = 0;       // where the picture starts on screen, in screen pixels;
    int16_t screenTop = 0;        // 0 unless centred
};
extern ViewState viewState;

void ResetViewState();   // every field but drawInterrupted
// The load's hand-over at its end: the picture is width x height pixels (0 x 0 when
// nothing was stored) in the mode now set, and its rows down to the bottom of the
// screen are on it already as the progress picture.
void TakeLoadedImage(int16_t width, int16_t height);
int16_t LayoutAndRedraw(int16_t clear);
int16_t ScrollUp();
int16_t ScrollDown();
int16_t ScrollLeft();
int16_t ScrollRight();
int16_t PageUp();
int16_t PageDown();
int16_t PageLeft();
int16_t PageRight();

// The zoom factor: |zoomLevel|, or 1 at level 0 (1, 2, 4, ... 40).
uint16_t ZoomFactor();
// LayoutAndRedraw without the drawing: view size from screen, zoom and rotation, the
// origin brought back into the image, sourceRow at the origin.
void LayoutView();
// The largest originX that still fills the view: imageWidth - viewWidth, or 0.
uint16_t MaxOriginX();
// The screen pixels an image size takes at a zoom level: n x f zoomed in, n at 0, and
// zoomed out the rows or columns kept (every f-th, the first included).
int32_t ShownSize(uint16_t n, int16_t zoomLevel);
