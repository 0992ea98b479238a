#pragma once
// Pointer gestures as the viewer's keys, for the window and the page: the wheel zooms,
// a drag with the left button scrolls by the view steps.

// notches > 0: the wheel turned away from the user, zooming in once a notch; < 0 out. With
// the pointer at x, y (emulated screen pixels) the mouse driver takes it and the picture
// zooms about that point; with x or y negative (not known), '+' or '-' once a notch.
void PointerWheel(int notches, double x = -1, double y = -1);
// A drag in emulated screen pixels: each 25 pixels the pointer travels across or down
// since the last key give one arrow key, so that the picture follows the hand (dragging
// right shows more of the left, as Left does).
void PointerDragBegin(double x, double y);
void PointerDragMove(double x, double y);
void PointerDragEnd();
