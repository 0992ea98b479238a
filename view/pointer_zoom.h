#pragma once
// The mouse wheel: a zoom step a notch, about the pointer, so that the point of the
// picture under it stays in place (as near as the view's whole image pixels allow).
#include <cstdint>

// notches > 0 zooms in, < 0 out, at the levels + and - step through; x, y in screen pixels.
void ZoomAboutPoint(int16_t notches, int16_t x, int16_t y);

// Where the centre of an image column or row shows on screen along the screen axis it
// lies across, in the view as laid out now (a fraction between kept samples when zoomed
// out). For tests as well.
double ScreenOfImageColumn(int32_t column);
double ScreenOfImageRow(int32_t row);
