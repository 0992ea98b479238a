// The mouse driver: present unless the settings say otherwise; it counts button
// presses until the program asks.
#include "platform/bios.h"
#include "platform/machine.h"

namespace {

struct MouseDriver {
    int present = 1;
    uint16_t presses[2] = {};   // left, right
};
MouseDriver mouse;

}  // namespace

void MouseDriverReset() {
    mouse = MouseDriver{};
    mouse.present = settings.mouse != "0";
}

int MouseDriverPresent() { return mouse.present; }

void MousePress(int button) {
    if (button < 0 || button > 1) return;
    if (mouse.presses[button] < 0xFFFF) mouse.presses[button]++;
}

uint16_t MouseReset() {
    if (!mouse.present) return 0;
    mouse.presses[0] = mouse.presses[1] = 0;
    return 0xFFFF;
}

uint16_t MouseButtonPresses(uint16_t button) {
    if (!mouse.present || button > 1) return 0;
    ActiveFrontEnd()->poll();
    uint16_t count = mouse.presses[button];
    mouse.presses[button] = 0;
    return count;
}
