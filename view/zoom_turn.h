#pragma once
// The changes of the view that command keys make: zoom in and out, quarter turns, and the
// start view that Home and a mode switch return to.
#include <cstdint>

void ZoomIn();
void ZoomOut();
void TurnClockwise();
void TurnCounterClockwise();
void SetScaledSize();   // scaledWidth and scaledHeight for the zoom level
// Zoom, turn, flips and invert off, the origin at the corner, the image's own colours;
// drawn, clearing the screen first when clear is non-zero.
void StartView(int16_t clear);
