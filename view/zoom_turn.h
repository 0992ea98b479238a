#pragma once
// The changes of the view that command keys make: zoom in and out, quarter turns, the
// start view that Home and a mode switch return to, and an earlier view taken back.
#include <cstdint>

#include "view/view_state.h"

void ZoomIn();
void ZoomOut();
void TurnClockwise();
void TurnCounterClockwise();
void SetScaledSize();   // scaledWidth and scaledHeight for the zoom level
// The zoom, turn, flips, invert, origin, view size and scaled size of an earlier view,
// on the same image loaded again; drawn by the caller.
void ReturnToView(const ViewState& before);
// Zoom and invert off, the turn and flips of the photo's EXIF orientation (none for
// other images), the origin at the corner, the image's own colours;
// drawn, clearing the screen first when clear is non-zero.
void StartView(int16_t clear);
