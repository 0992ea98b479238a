// The mouse driver: present unless the settings say otherwise; it counts button
// presses and the wheel's notches until the program asks.
#include "platform/bios.h"
#include "platform/machine.h"

namespace {

struct MouseDriver {
    int present = 1;
    uint16_t presses[2] = {};   // left, right
    int16_t wheel = 0;          // notches since the last query
    int16_t wheelX = 0, wheelY = 0;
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

int MouseWheel(int notches, int x, int y) {
    if (!mouse.present) return 0;
    int total = mouse.wheel + notches;
    mouse.wheel = static_cast<int16_t>(total > 127 ? 127 : total < -127 ? -127 : total);
    mouse.wheelX = static_cast<int16_t>(x);
    mouse.wheelY = static_cast<int16_t>(y);
    return 1;
}

int16_t MouseWheelMotion(int16_t* x, int16_t* y) {
    if (!mouse.present) return 0;
    ActiveFrontEnd()->poll();
    int16_t notches = mouse.wheel;
    mouse.wheel = 0;
    *x = mouse.wheelX;
    *y = mouse.wheelY;
    return notches;
}

uint16_t MouseReset() {
    if (!mouse.present) return 0;
    mouse.presses[0] = mouse.presses[1] = 0;
    mouse.wheel = 0;
    return 0xFFFF;
}

uint16_t MouseButtonPresses(uint16_t button) {
    if (!mouse.present || button > 1) return 0;
    ActiveFrontEnd()->poll();
    uint16_t count = mouse.presses[button];
    mouse.presses[button] = 0;
    return count;
}
