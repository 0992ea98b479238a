#pragma once
// The keys of a PC keyboard and the BIOS words they give, shared by the key script
// and the front ends.
#include <cstdint>

enum class PcKey : uint8_t {
    None,
    Esc, Enter, Tab, Backspace, Space,
    Home, End, PgUp, PgDn, Up, Down, Left, Right, Ins, Del,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    KP0, KP1, KP2, KP3, KP4, KP5, KP6, KP7, KP8, KP9,
    KPPlus, KPMinus, KPStar, KPSlash, KPDot, KPEnter,
};

// The word (scan code high, character low) a PC keyboard gives for a named key with
// the shift state (ShiftLeft/ShiftRight, ShiftCtrl, ShiftAlt) and Num Lock. 0 when
// that combination gives no key on a PC.
uint16_t PcKeyWord(PcKey key, uint8_t shift, int numLock);
// The word for a printable ASCII character typed with the shift state: 'H' is Shift+h,
// Ctrl+r gives 1312h, Alt+r gives 1300h. 0 when there is none.
uint16_t CharKeyWord(char character, uint8_t shift);
// A key name as the key script writes it ("Esc", "PgUp", "F5", "KP+"); PcKey::None if unknown.
PcKey PcKeyNamed(const char* name);
