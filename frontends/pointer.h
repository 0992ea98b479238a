#pragma once
// Pointer gestures as the viewer's keys, for the window and the page: the wheel zooms,
// a drag with the left button scrolls by the view steps.

// notches > 0: the wheel turned away from the user, '+' (zoom in) once a notch; < 0 '-'.
void PointerWheel(int notches);
// A drag in emulated screen pixels: each 25 pixels the pointer travels across or down
// since the last key give one arrow key, so that the picture follows the hand (dragging
// right shows more of the left, as Left does).
void PointerDragBegin(double x, double y);
void PointerDragMove(double x, double y);
void PointerDragEnd();
