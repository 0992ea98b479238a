#include "view/view_state.h"
#include "view/draw.h"

ViewState viewState;

void ResetViewState() {
    uint16_t interrupted = viewState.drawInterrupted;
    viewState = ViewState{};
    viewState.drawInterrupted = interrupted;
}
int16_t LayoutAndRedraw(int16_t) { return DrawView(); }
int16_t ScrollUp() { return 0; }
int16_t ScrollDown() { return 0; }
int16_t ScrollLeft() { return 0; }
int16_t ScrollRight() { return 0; }
int16_t PageUp() { return 0; }
int16_t PageDown() { return 0; }
int16_t PageLeft() { return 0; }
int16_t PageRight() { return 0; }
