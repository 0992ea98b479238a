// The wheel and left-button drag of the window and the page, turned into the keys the
// viewer already has (the wheel over the screen goes to the mouse driver, which zooms about
// the pointer; elsewhere '+' and '-' zoom), the arrows scroll by the view step (25 pixels).
#include "frontends/pointer.h"

#include "frontends/keys.h"
#include "platform/frontend.h"

namespace {

constexpr double dragStepPixels = 25;   // screen pixels for one scroll step

struct Drag {
    int active = 0;
    double x = 0, y = 0;   // where the last key was given (or the drag began)
};
Drag drag;

void PushKeys(PcKey key, int count) {
    for (int i = 0; i < count; i++) KeyboardPush(PcKeyWord(key, 0, 0));
}

}  // namespace

void PointerWheel(int notches, double x, double y) {
    // With the pointer on the screen the mouse driver has the wheel, and the picture zooms
    // about the pointer; else (or with no driver) it zooms as '+' and '-' do.
    if (x >= 0 && y >= 0 && MouseWheel(notches, static_cast<int>(x), static_cast<int>(y))) return;
    uint16_t word = CharKeyWord(notches > 0 ? '+' : '-', 0);
    for (int i = 0; i < (notches > 0 ? notches : -notches); i++) KeyboardPush(word);
}

void PointerDragBegin(double x, double y) { drag = Drag{1, x, y}; }

void PointerDragMove(double x, double y) {
    if (!drag.active) return;
    int across = static_cast<int>((x - drag.x) / dragStepPixels);
    int down = static_cast<int>((y - drag.y) / dragStepPixels);
    if (across > 0) PushKeys(PcKey::Left, across);
    if (across < 0) PushKeys(PcKey::Right, -across);
    if (down > 0) PushKeys(PcKey::Up, down);
    if (down < 0) PushKeys(PcKey::Down, -down);
    drag.x += across * dragStepPixels;
    drag.y += down * dragStepPixels;
}

void PointerDragEnd() { drag.active = 0; }
