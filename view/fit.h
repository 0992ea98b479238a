#pragma once
// Fitting the picture to the screen: the largest zoom level of the view steps at which
// the whole picture, as turned, lies on the screen, centred there.
#include <cstdint>

// The level from -40 to 40 (even) for an image of width x height turned by rotation on a
// screen of screenWidth x screenHeight; -40 when even that does not fit.
int16_t FitZoomLevel(uint16_t width, uint16_t height, uint16_t rotation, int16_t screenWidth, int16_t screenHeight);

// The `/` command: the fitting level, the origin at the image's corner, the picture
// centred, drawn on a cleared screen. Home goes back to the start view.
void FitToScreen();
