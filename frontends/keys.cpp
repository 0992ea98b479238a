// The words a PC keyboard gives through the BIOS (scan code high, character low), for
// named keys and for printable characters on a US layout, and the key-token syntax of
// the key script ("Ctrl+Left", "H", "KP+").
#include "frontends/keys.h"

#include <strings.h>

#include <cstring>

#include "platform/bios.h"
#include "frontends/testing.h"
#include "platform/testing.h"

namespace {

// normal, Shift, Ctrl, Alt
struct KeyWords { uint16_t normal, shift, ctrl, alt; };

// A key whose words follow no formula and so are listed in full. The name is the spelling
// PcKeyNamed matches, ignoring case.
struct NamedKey {
    PcKey key;
    const char* name;
    KeyWords words;
};

// Searched by key in PcKeyWord and by name in PcKeyNamed. F1 to F10 are absent because both
// functions compute them; F11 and F12 have to stay here, as the arithmetic stops at F10.
const NamedKey namedKeys[] = {
    {PcKey::Esc, "Esc", {0x011B, 0x011B, 0x011B, 0x0100}},
    {PcKey::Enter, "Enter", {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00}},
    {PcKey::Tab, "Tab", {0x0F09, 0x0F00, 0x9400, 0xA500}},
    {PcKey::Backspace, "Backspace", {0x0E08, 0x0E08, 0x0E7F, 0x0E00}},
    {PcKey::Space, "Space", {0x3920, 0x3920, 0x3920, 0x3920}},
    {PcKey::Home, "Home", {0x4700, 0x4700, 0x7700, 0x9700}},
    {PcKey::End, "End", {0x4F00, 0x4F00, 0x7500, 0x9F00}},
    {PcKey::PgUp, "PgUp", {0x4900, 0x4900, 0x8400, 0x9900}},
    {PcKey::PgDn, "PgDn", {0x5100, 0x5100, 0x7600, 0xA100}},
    {PcKey::Up, "Up", {0x4800, 0x4800, 0x8D00, 0x9800}},
    {PcKey::Down, "Down", {0x5000, 0x5000, 0x9100, 0xA000}},
    {PcKey::Left, "Left", {0x4B00, 0x4B00, 0x7300, 0x9B00}},
    {PcKey::Right, "Right", {0x4D00, 0x4D00, 0x7400, 0x9D00}},
    {PcKey::Ins, "Ins", {0x5200, 0x5200, 0x9200, 0xA200}},
    {PcKey::Del, "Del", {0x5300, 0x5300, 0x9300, 0xA300}},
    {PcKey::F11, "F11", {0x8500, 0x8700, 0x8900, 0x8B00}},
    {PcKey::F12, "F12", {0x8600, 0x8800, 0x8A00, 0x8C00}},
    {PcKey::KPPlus, "KP+", {0x4E2B, 0x4E2B, 0x9000, 0x4E00}},
    {PcKey::KPMinus, "KP-", {0x4A2D, 0x4A2D, 0x8E00, 0x4A00}},
    {PcKey::KPStar, "KP*", {0x372A, 0x372A, 0x9600, 0x3700}},
    {PcKey::KPSlash, "KP/", {0xE02F, 0xE02F, 0x9500, 0xA400}},
    {PcKey::KPEnter, "KPEnter", {0xE00D, 0xE00D, 0xE00A, 0xA600}},
};

// The keypad's digits and point: scan code, the word without Num Lock and with Ctrl.
// With Num Lock (or Shift without it) they give their characters; Alt gives no key.
struct KeypadKey { PcKey key; const char* name; uint8_t scan; char character; uint16_t ctrl; };
// The digits share their scan codes with the cursor keys, so without Num Lock KP7 gives 4700h, the
// same word as Home.
const KeypadKey keypadKeys[] = {
    {PcKey::KP0, "KP0", 0x52, '0', 0x9200}, {PcKey::KP1, "KP1", 0x4F, '1', 0x7500},
    {PcKey::KP2, "KP2", 0x50, '2', 0x9100}, {PcKey::KP3, "KP3", 0x51, '3', 0x7600},
    {PcKey::KP4, "KP4", 0x4B, '4', 0x7300}, {PcKey::KP5, "KP5", 0x4C, '5', 0x8F00},
    {PcKey::KP6, "KP6", 0x4D, '6', 0x7400}, {PcKey::KP7, "KP7", 0x47, '7', 0x7700},
    {PcKey::KP8, "KP8", 0x48, '8', 0x8D00}, {PcKey::KP9, "KP9", 0x49, '9', 0x8400},
    {PcKey::KPDot, "KP.", 0x53, '.', 0x9300},
};

// The US layout: scan code, the character without and with Shift.
struct CharKey { uint8_t scan; char normal, shifted; };
// Each character stands in one entry only, so the search order does not affect the result. Space
// has the same character twice and therefore is never reported as shifted.
const CharKey charKeys[] = {
    {0x29, '`', '~'},  {0x02, '1', '!'},  {0x03, '2', '@'},  {0x04, '3', '#'},  {0x05, '4', '$'},
    {0x06, '5', '%'},  {0x07, '6', '^'},  {0x08, '7', '&'},  {0x09, '8', '*'},  {0x0A, '9', '('},
    {0x0B, '0', ')'},  {0x0C, '-', '_'},  {0x0D, '=', '+'},  {0x10, 'q', 'Q'},  {0x11, 'w', 'W'},
    {0x12, 'e', 'E'},  {0x13, 'r', 'R'},  {0x14, 't', 'T'},  {0x15, 'y', 'Y'},  {0x16, 'u', 'U'},
    {0x17, 'i', 'I'},  {0x18, 'o', 'O'},  {0x19, 'p', 'P'},  {0x1A, '[', '{'},  {0x1B, ']', '}'},
    {0x2B, '\\', '|'}, {0x1E, 'a', 'A'},  {0x1F, 's', 'S'},  {0x20, 'd', 'D'},  {0x21, 'f', 'F'},
    {0x22, 'g', 'G'},  {0x23, 'h', 'H'},  {0x24, 'j', 'J'},  {0x25, 'k', 'K'},  {0x26, 'l', 'L'},
    {0x27, ';', ':'},  {0x28, '\'', '"'}, {0x2C, 'z', 'Z'},  {0x2D, 'x', 'X'},  {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'},  {0x30, 'b', 'B'},  {0x31, 'n', 'N'},  {0x32, 'm', 'M'},  {0x33, ',', '<'},
    {0x34, '.', '>'},  {0x35, '/', '?'},  {0x39, ' ', ' '},
};

// Finds the key that carries the character in either position. The shifted flag is written only on
// a match, so callers set it to 0 first.
const CharKey* FindCharKey(char character, int* shifted) {
    for (const CharKey& key : charKeys) {
        if (key.normal == character) {
            *shifted = 0;
            return &key;
        }
        if (key.shifted == character) {
            *shifted = 1;
            return &key;
        }
    }
    return nullptr;
}

// With several modifiers held, Alt wins over Ctrl and Ctrl over Shift: Ctrl+Alt+Left gives 9B00h,
// the Alt word.
uint16_t Pick(const KeyWords& words, uint8_t shift) {
    if (shift & ShiftAlt) return words.alt;
    if (shift & ShiftCtrl) return words.ctrl;
    if (shift & (ShiftLeft | ShiftRight)) return words.shift;
    return words.normal;
}

}  // namespace

uint16_t PcKeyWord(PcKey key, uint8_t shift, int numLock) {
    // The offset from F1 selects the scan code, which needs F1 to F10 to stay consecutive in
    // PcKey.
    if (key >= PcKey::F1 && key <= PcKey::F10) {
        uint16_t n = static_cast<uint16_t>(static_cast<int>(key) - static_cast<int>(PcKey::F1));
        // For F5 the offset is 4, giving 3F00h plain, 5800h with Shift, 6200h with Ctrl and 6C00h
        // with Alt.
        KeyWords words{static_cast<uint16_t>((0x3B + n) << 8), static_cast<uint16_t>((0x54 + n) << 8),
                       static_cast<uint16_t>((0x5E + n) << 8), static_cast<uint16_t>((0x68 + n) << 8)};
        return Pick(words, shift);
    }
    for (const KeypadKey& pad : keypadKeys) {
        if (pad.key != key) continue;
        if (shift & ShiftAlt) return 0;
        if (shift & ShiftCtrl) return pad.ctrl;
        int digits = numLock != 0;
        // Shift reverses Num Lock: with it on, KP7 gives 4737h and Shift+KP7 gives 4700h.
        if (shift & (ShiftLeft | ShiftRight)) digits = !digits;
        return static_cast<uint16_t>(pad.scan << 8 | (digits ? static_cast<uint8_t>(pad.character) : 0));
    }
    for (const NamedKey& named : namedKeys)
        if (named.key == key) return Pick(named.words, shift);
    return 0;
}

// Looks up the physical key first, then lets the modifiers decide the low byte, with Alt tested
// before Ctrl and Ctrl before Shift as in Pick.
uint16_t CharKeyWord(char character, uint8_t shift) {
    int shifted = 0;
    const CharKey* key = FindCharKey(character, &shifted);
    if (!key) return 0;
    uint16_t scan = static_cast<uint16_t>(key->scan << 8);
    if (shift & ShiftAlt) {
        // Alt with the top row's digits, '-' and '=' gives scan codes 78h to 83h.
        if (key->scan >= 0x02 && key->scan <= 0x0D) return static_cast<uint16_t>((key->scan + 0x76) << 8);
        // Other keys keep their scan code with a zero character; Space keeps its ordinary word, as
        // in its namedKeys entry.
        return key->scan == 0x39 ? 0x3920 : scan;
    }
    if (shift & ShiftCtrl) {
        // Taking the unshifted character makes 'a' and 'A' the same key under Ctrl, both 1E01h,
        // and likewise '_' acts as '-'.
        char letter = key->normal;
        if (letter >= 'a' && letter <= 'z') return static_cast<uint16_t>(scan | (letter - 'a' + 1));
        switch (letter) {
        case '[': return 0x1A1B;
        case ']': return 0x1B1D;
        case '\\': return 0x2B1C;
        case '-': return 0x0C1F;
        // The character byte is zero here, yet the word is not, so callers still see a key.
        case '2': return 0x0300;
        case '6': return 0x071E;
        case ' ': return 0x3920;
        default: return 0;
        }
    }
    // Shift only ever selects the shifted character and never undoes it: 'h' and 'H' both give
    // 2348h.
    if (shift & (ShiftLeft | ShiftRight)) shifted = 1;
    return static_cast<uint16_t>(scan | static_cast<uint8_t>(shifted ? key->shifted : key->normal));
}

// Tries both tables before reading a function key number, so F11 and F12 are already settled by
// then. An empty name gives None.
PcKey PcKeyNamed(const char* name) {
    for (const NamedKey& named : namedKeys)
        if (strcasecmp(named.name, name) == 0) return named.key;
    for (const KeypadKey& pad : keypadKeys)
        if (strcasecmp(pad.name, name) == 0) return pad.key;
    if ((name[0] == 'F' || name[0] == 'f') && name[1] >= '1' && name[1] <= '9') {
        int n = name[1] - '0';
        // A second digit counts only if the name ends after it: "F10" gives 10, while "F1x" and
        // "F100" give None. "F13" parses but fails the range test below.
        if (name[2] >= '0' && name[2] <= '9' && name[3] == 0) n = n * 10 + name[2] - '0';
        else if (name[2] != 0) return PcKey::None;
        if (n >= 1 && n <= 10) return static_cast<PcKey>(static_cast<int>(PcKey::F1) + n - 1);
    }
    return PcKey::None;
}

// A key token: any of "Shift+", "Ctrl+", "Alt+" in front of a key name or of one
// printable character. A character that needs Shift on the keyboard ('H', '+') holds
// left Shift in the shift state. The keypad is read with Num Lock on.
uint16_t KeyWordOf(const char* token, uint8_t* shift) {
    uint8_t modifiers = 0;
    for (;;) {
        // A prefix is removed only when something follows it, so "Shift++" leaves "+" as the key,
        // while a bare "Shift+" stays whole and matches no name. Prefixes may come in any order or
        // repeat.
        if (strncasecmp(token, "Shift+", 6) == 0 && token[6]) modifiers |= ShiftLeft, token += 6;
        else if (strncasecmp(token, "Ctrl+", 5) == 0 && token[5]) modifiers |= ShiftCtrl, token += 5;
        else if (strncasecmp(token, "Alt+", 4) == 0 && token[4]) modifiers |= ShiftAlt, token += 4;
        else break;
    }
    uint16_t word = 0;
    // A single character is always taken as a typed character; longer tokens, and an empty one, go
    // to the name lookup.
    if (token[0] != 0 && token[1] == 0) {
        int shifted = 0;
        // The implied Shift joins the modifiers given, so "Ctrl+H" reports both, though Ctrl
        // decides the word, 2308h.
        if (FindCharKey(token[0], &shifted) && shifted) modifiers |= ShiftLeft;
        word = CharKeyWord(token[0], modifiers);
    } else {
        PcKey key = PcKeyNamed(token);
        if (key != PcKey::None) word = PcKeyWord(key, modifiers, 1);
    }
    // The caller's shift state is left untouched when the token gives no key, and a null pointer
    // means it is not wanted.
    if (word != 0 && shift) *shift = modifiers;
    return word;
}
