// The keyboard BIOS: a type-ahead buffer of 15 key words and the shift state, fed by
// the front ends and the key script.
#include "platform/bios.h"
#include "platform/machine.h"

namespace {

struct Keyboard {
    uint16_t buffer[15] = {};
    int head = 0;    // the oldest key
    int count = 0;
    uint8_t shiftState = 0;
};
Keyboard keyboard;

// The wait for a key in a blocking read, in milliseconds; a front end returns as soon
// as input arrives, so the time only bounds how often an idle program wakes.
constexpr int KeyWaitMs = 1000;

}  // namespace

void KeyboardReset() { keyboard = Keyboard{}; }

int KeyboardPush(uint16_t word) {
    if (keyboard.count == 15) return 0;
    keyboard.buffer[(keyboard.head + keyboard.count) % 15] = word;
    keyboard.count++;
    return 1;
}

int KeyboardEscWaiting() {
    for (int i = 0; i < keyboard.count; ++i) {
        if ((keyboard.buffer[(keyboard.head + i) % 15] & 0xFF) != 27) continue;
        keyboard.head = (keyboard.head + i) % 15;
        keyboard.count -= i;
        return 1;
    }
    return 0;
}

int16_t KeyFindEsc() {
    ActiveFrontEnd()->poll();
    return static_cast<int16_t>(KeyboardEscWaiting());
}

void KeyboardSetShiftState(uint8_t state) { keyboard.shiftState = state; }

uint16_t KeyRead() {
    FrontEnd* frontEnd = ActiveFrontEnd();
    frontEnd->present();
    frontEnd->poll();
    while (keyboard.count == 0) frontEnd->wait(KeyWaitMs);
    uint16_t word = keyboard.buffer[keyboard.head];
    keyboard.head = (keyboard.head + 1) % 15;
    keyboard.count--;
    return word;
}

int16_t KeyPeek(uint16_t* key) {
    FrontEnd* frontEnd = ActiveFrontEnd();
    frontEnd->present();
    frontEnd->poll();
    if (keyboard.count == 0) return 0;
    *key = keyboard.buffer[keyboard.head];
    return 1;
}

uint8_t KeyShiftState() { return keyboard.shiftState; }
