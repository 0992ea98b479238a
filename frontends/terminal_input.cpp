// The terminal front end's input: keys in the encodings of xterm, rxvt and kitty's
// keyboard protocol, SGR mouse reports, and the answers to the queries made at open,
// fed to the emulated keyboard and mouse.
#include <cerrno>
#include <cstring>
#include <string>

#include <unistd.h>

#include "frontends/keys.h"
#include "frontends/terminal.h"
#include "platform/bios.h"

namespace tty {

namespace {

// --- Keys ---------------------------------------------------------------------------------

// The modifier parameter of xterm's sequences: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
uint8_t ShiftOfModifier(int parameter) {
    if (parameter < 2) return 0;
    int bits = parameter - 1;
    uint8_t shift = 0;
    if (bits & 1) shift |= ShiftLeft;
    if (bits & (2 | 8)) shift |= ShiftAlt;
    if (bits & 4) shift |= ShiftCtrl;
    return shift;
}

void PushKey(uint16_t word, uint8_t shift) {
    if (word == 0) return;
    terminal.events++;
    KeyboardSetShiftState(shift);
    KeyboardPush(word);
}

void PushNamedKey(PcKey key, uint8_t shift) { PushKey(PcKeyWord(key, shift, 0), shift); }

// Characters typed with Shift on a US keyboard.
int IsShiftedCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || std::strchr("~!@#$%^&*()_+{}|:\"<>?", c) != nullptr;
}

// A single byte typed without an escape sequence, with the shift bits of a prefix.
void PushByte(unsigned char byte, uint8_t shift) {
    switch (byte) {
    case 0x0D: PushNamedKey(PcKey::Enter, shift); return;
    case 0x0A: PushNamedKey(PcKey::Enter, shift | ShiftCtrl); return;
    case 0x09: PushNamedKey(PcKey::Tab, shift); return;
    case 0x08:
    case 0x7F: PushNamedKey(PcKey::Backspace, shift); return;
    case 0x1B: PushNamedKey(PcKey::Esc, shift); return;
    case 0x20: PushNamedKey(PcKey::Space, shift); return;
    default: break;
    }
    if (byte == 0x00) {
        PushKey(CharKeyWord('@', shift | ShiftCtrl), shift | ShiftCtrl);
    } else if (byte < 0x1B) {
        PushKey(CharKeyWord(char('a' + byte - 1), shift | ShiftCtrl), shift | ShiftCtrl);
    } else if (byte < 0x20) {
        PushKey(CharKeyWord("\\]^_"[byte - 0x1C], shift | ShiftCtrl), shift | ShiftCtrl);
    } else if (byte < 0x7F) {
        char c = char(byte);
        uint8_t held = shift | (IsShiftedCharacter(c) ? ShiftLeft : 0);
        PushKey(CharKeyWord(c, shift), held);
    }
}

// A character beyond ASCII, as its code page 437 byte when it has one.
void PushUnicode(uint32_t code, uint8_t shift) {
    for (int i = 0x80; i < 256; i++) {
        if (cp437Unicode[i] == code) {
            PushKey(uint16_t(i), shift);
            return;
        }
    }
}

// The key of "ESC [ n ~" (and rxvt's "^", "$", "@" endings).
PcKey KeyOfTildeCode(int code) {
    switch (code) {
    case 1: case 7: return PcKey::Home;
    case 2: return PcKey::Ins;
    case 3: return PcKey::Del;
    case 4: case 8: return PcKey::End;
    case 5: return PcKey::PgUp;
    case 6: return PcKey::PgDn;
    case 11: return PcKey::F1;
    case 12: return PcKey::F2;
    case 13: return PcKey::F3;
    case 14: return PcKey::F4;
    case 15: return PcKey::F5;
    case 17: return PcKey::F6;
    case 18: return PcKey::F7;
    case 19: return PcKey::F8;
    case 20: return PcKey::F9;
    case 21: return PcKey::F10;
    case 23: return PcKey::F11;
    case 24: return PcKey::F12;
    default: return PcKey::None;
    }
}

// The key of a final letter of "ESC [ 1 ; m X" or "ESC O X".
PcKey KeyOfFinal(unsigned char final) {
    switch (final) {
    case 'A': return PcKey::Up;
    case 'B': return PcKey::Down;
    case 'C': return PcKey::Right;
    case 'D': return PcKey::Left;
    case 'H': return PcKey::Home;
    case 'F': return PcKey::End;
    case 'P': return PcKey::F1;
    case 'Q': return PcKey::F2;
    case 'R': return PcKey::F3;
    case 'S': return PcKey::F4;
    default: return PcKey::None;
    }
}

// A key given as a character code with modifiers (CSI u and xterm's modifyOtherKeys).
void PushCodedKey(int code, uint8_t shift) {
    switch (code) {
    case 9: PushNamedKey(PcKey::Tab, shift); return;
    case 13: PushNamedKey(PcKey::Enter, shift); return;
    case 27: PushNamedKey(PcKey::Esc, shift); return;
    case 127: case 8: PushNamedKey(PcKey::Backspace, shift); return;
    default: break;
    }
    if (code >= 0x20 && code < 0x7F) {
        char c = char(code);
        uint8_t held = shift | (IsShiftedCharacter(c) ? ShiftLeft : 0);
        PushKey(CharKeyWord(c, shift), held);
    } else if (code >= 0x80) {
        PushUnicode(uint32_t(code), shift);
    }
}

// A mouse report at a cell (counted from 1): the right button quits as the mouse
// driver's does, the wheel zooms about the picture's point under the cell (as + and -
// off the picture); releases, motion and the other buttons are dropped.
void MouseReport(int button, int pressed, int column, int row) {
    if (!pressed || (button & (32 | 128)) != 0) return;
    if (button & 64) {   // the wheel: 64 up, 65 down; modifiers (4, 8, 16) aside
        int x = 0, y = 0;
        if ((button & 3) <= 1 && ScreenPointOfCell(column - 1, row - 1, &x, &y) &&
            MouseWheel((button & 3) == 0 ? 1 : -1, x, y)) {
            terminal.events++;
            return;
        }
        if ((button & 3) == 0) PushByte('+', 0);
        else if ((button & 3) == 1) PushByte('-', 0);
        return;
    }
    terminal.events++;
    if ((button & 3) == 0) MousePress(0);
    else if ((button & 3) == 2) MousePress(1);
}

// One control sequence "ESC [ parameters final"; shift holds an ESC prefix's Alt.
void HandleControlSequence(const unsigned char* parameters, int length, unsigned char final,
                           uint8_t shift) {
    int values[4] = {0, 0, 0, 0};
    int count = 0, marker = 0;
    if (length > 0 && (parameters[0] == '<' || parameters[0] == '?' || parameters[0] == '>')) {
        marker = parameters[0];
        parameters++;
        length--;
    }
    for (int i = 0; i < length && count < 4; i++) {
        unsigned char c = parameters[i];
        if (c >= '0' && c <= '9') {
            if (values[count] < 100000) values[count] = values[count] * 10 + (c - '0');
        } else if (c == ';') {
            count++;
        } else if (c == ':') {   // sub-parameters: skip to the next ';'
            while (i + 1 < length && parameters[i + 1] != ';') i++;
        }
    }
    if (count < 4 && length > 0) count++;
    if (marker == '?' && final == 'c') {   // the primary device attributes: 4 is sixel
        terminal.attributeAnswers++;
        terminal.offersSixel = 0;
        int value = 0;
        for (int i = 0; i <= length; i++) {
            if (i < length && parameters[i] >= '0' && parameters[i] <= '9') {
                if (value < 100000) value = value * 10 + (parameters[i] - '0');
                continue;
            }
            if (value == 4) terminal.offersSixel = 1;
            value = 0;
        }
        return;
    }
    if (marker == '>' && final == 'c') {   // the secondary device attributes
        if (values[0] == 84 || values[0] == 83) terminal.multiplexer = 1;   // "T" tmux, "S" screen
        if (values[0] == mltermIdentity) terminal.takesWindowImages = 1;
        return;
    }
    if (marker == '?' && final == 'S' && count >= 3 && values[1] == 0) {   // a graphics attribute
        // Of the registers only the first answer counts: it is the number to put back,
        // and setting them is answered with the new number.
        if (values[0] == 1 && terminal.colourRegisters == 0 && values[2] > 0) {
            terminal.colourRegisters = values[2];
            if (values[2] < 256 && terminal.graphics == Graphics::Sixel) RedrawPicture();
        }
        // The graphics limit, asked again after a resize: xterm tells the smaller of its
        // window and its largest image, so each answer counts.
        if (values[0] == 2 && count >= 4 && values[2] > 0 && values[3] > 0 &&
            (values[2] != terminal.sixelMaxWidth || values[3] != terminal.sixelMaxHeight)) {
            terminal.sixelMaxWidth = values[2];
            terminal.sixelMaxHeight = values[3];
            RedrawPicture();
        }
        return;
    }
    if (!marker && final == 't' && values[0] == 6 && count >= 3 && values[1] > 0 && values[2] > 0) {
        terminal.cellWidth = values[2];   // the cell in pixels
        terminal.cellHeight = values[1];
        terminal.cellShape = double(values[1]) / values[2];
        terminal.cellAnswered = 1;
        RedrawPicture();
        return;
    }
    if (!marker && final == 't' && values[0] == 4 && count >= 3) {   // the text area in pixels
        if (!terminal.cellAnswered && values[1] >= terminal.rows && values[2] >= terminal.columns) {
            terminal.cellWidth = CellFromPixels(values[2], terminal.columns);
            terminal.cellHeight = CellFromPixels(values[1], terminal.rows);
            terminal.cellShape = (double(values[1]) / terminal.rows) / (double(values[2]) / terminal.columns);
            terminal.areaAnswered = 1;
            RedrawPicture();
        }
        return;
    }
    if (marker == '<') {
        if ((final == 'M' || final == 'm') && count >= 3) MouseReport(values[0], final == 'M', values[1], values[2]);
        return;
    }
    if (marker) return;
    shift |= ShiftOfModifier(count >= 2 ? values[1] : 0);
    switch (final) {
    case '~':
    case '^':
    case '$':
    case '@':
        if (values[0] == 27 && count >= 3) {   // ESC [ 27 ; m ; code ~
            PushCodedKey(values[2], shift);
            return;
        }
        if (final == '^') shift |= ShiftCtrl;
        if (final == '$') shift |= ShiftLeft;
        if (final == '@') shift |= ShiftCtrl | ShiftLeft;
        if (PcKey key = KeyOfTildeCode(values[0]); key != PcKey::None) PushNamedKey(key, shift);
        return;
    case 'u':
        PushCodedKey(values[0], shift);
        return;
    case 'Z':
        PushNamedKey(PcKey::Tab, shift | ShiftLeft);
        return;
    case 'a': PushNamedKey(PcKey::Up, shift | ShiftLeft); return;     // rxvt Shift+arrows
    case 'b': PushNamedKey(PcKey::Down, shift | ShiftLeft); return;
    case 'c': PushNamedKey(PcKey::Right, shift | ShiftLeft); return;
    case 'd': PushNamedKey(PcKey::Left, shift | ShiftLeft); return;
    default:
        if (PcKey key = KeyOfFinal(final); key != PcKey::None) PushNamedKey(key, shift);
        return;
    }
}

int DecodeKey(const unsigned char* bytes, int length, uint8_t shift);

// "ESC _ G ... ESC \\": the kitty graphics protocol's answer, to the query at open when
// it carries the query's id and "OK".
int DecodeKittyAnswer(const unsigned char* bytes, int length) {
    for (int i = 3; i + 1 < length; i++) {
        if (bytes[i] != 0x1B || bytes[i + 1] != '\\') continue;
        std::string answer(reinterpret_cast<const char*>(bytes) + 3, size_t(i - 3));
        size_t semicolon = answer.find(';');
        std::string keys = "," + answer.substr(0, semicolon) + ",";
        std::string id = ",i=" + std::to_string(kittyQueryId) + ",";
        if (semicolon != std::string::npos && answer.compare(semicolon + 1, 2, "OK") == 0 &&
            keys.find(id) != std::string::npos)
            terminal.kittyAnswered = 1;
        return i + 2;
    }
    return length >= int(sizeof terminal.input) ? length : 0;   // incomplete
}

// "ESC O X": the application forms of the cursor keys and F1 to F4.
int DecodeSs3(const unsigned char* bytes, int length, uint8_t shift) {
    int i = 2, modifier = 0;
    while (i < length && bytes[i] >= '0' && bytes[i] <= '9') modifier = modifier * 10 + (bytes[i++] - '0');
    if (i >= length) return 0;
    unsigned char final = bytes[i];
    shift |= ShiftOfModifier(modifier);
    switch (final) {
    case 'a': PushNamedKey(PcKey::Up, shift | ShiftCtrl); break;   // rxvt Ctrl+arrows
    case 'b': PushNamedKey(PcKey::Down, shift | ShiftCtrl); break;
    case 'c': PushNamedKey(PcKey::Right, shift | ShiftCtrl); break;
    case 'd': PushNamedKey(PcKey::Left, shift | ShiftCtrl); break;
    case 'M': PushNamedKey(PcKey::KPEnter, shift); break;
    case 'j': PushNamedKey(PcKey::KPStar, shift); break;
    case 'k': PushNamedKey(PcKey::KPPlus, shift); break;
    case 'm': PushNamedKey(PcKey::KPMinus, shift); break;
    case 'o': PushNamedKey(PcKey::KPSlash, shift); break;
    default:
        if (PcKey key = KeyOfFinal(final); key != PcKey::None) PushNamedKey(key, shift);
        break;
    }
    return i + 1;
}

// "ESC [ ...": a control sequence, an SGR or X10 mouse report, or a Linux console F-key.
int DecodeCsi(const unsigned char* bytes, int length, uint8_t shift) {
    if (length < 3) return 0;
    if (bytes[2] == 'M') {   // X10 mouse: ESC [ M button column row, each plus 32
        if (length < 6) return 0;
        MouseReport(bytes[3] - 32, (bytes[3] & 3) != 3, bytes[4] - 32, bytes[5] - 32);
        return 6;
    }
    if (bytes[2] == '[') {   // Linux console: ESC [ [ A to E are F1 to F5
        if (length < 4) return 0;
        if (bytes[3] >= 'A' && bytes[3] <= 'E')
            PushNamedKey(PcKey(int(PcKey::F1) + (bytes[3] - 'A')), shift);
        return 4;
    }
    int i = 2;
    while (i < length && bytes[i] >= 0x20 && bytes[i] <= 0x3F) i++;
    if (i >= length) return length > 40 ? length : 0;   // incomplete (or runaway: dropped)
    if (bytes[i] < 0x40 || bytes[i] > 0x7E) return i;     // broken: dropped up to the stray byte
    HandleControlSequence(bytes + 2, i - 2, bytes[i], shift);
    return i + 1;
}

// Decodes one key from the start of bytes and feeds it in. Returns the bytes used, or
// 0 when they are the beginning of a sequence that has not fully arrived.
int DecodeKey(const unsigned char* bytes, int length, uint8_t shift) {
    if (length <= 0) return 0;
    unsigned char first = bytes[0];
    if (first == 0x1B) {
        if (length < 2) return 0;
        if (bytes[1] == '[') return DecodeCsi(bytes, length, shift);
        if (bytes[1] == 'O') return DecodeSs3(bytes, length, shift);
        if (bytes[1] == '_') {   // an application program command: only kitty's answer
            if (length < 3) return 0;
            if (bytes[2] == 'G') return DecodeKittyAnswer(bytes, length);
        }
        if (bytes[1] == 0x1B) {
            // ESC ESC [ ...: a key with Alt in terminals that prefix whole sequences.
            if (length < 3) return 0;
            if (bytes[2] == '[' || bytes[2] == 'O') {
                int used = DecodeKey(bytes + 1, length - 1, shift | ShiftAlt);
                return used ? used + 1 : 0;
            }
            PushNamedKey(PcKey::Esc, shift);
            return 1;
        }
        int used = DecodeKey(bytes + 1, length - 1, shift | ShiftAlt);   // Alt as an ESC prefix
        return used ? used + 1 : 0;
    }
    if (first < 0x80) {
        PushByte(first, shift);
        return 1;
    }
    int extra = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : first >= 0xC0 ? 1 : -1;
    if (extra < 0) return 1;   // a stray continuation byte
    if (length < extra + 1) return 0;
    uint32_t code = first & (0x3F >> extra);
    for (int i = 1; i <= extra; i++) code = code << 6 | (bytes[i] & 0x3F);
    PushUnicode(code, shift);
    return extra + 1;
}

// Decodes what has arrived; an incomplete sequence stays until more comes or it times out.
void DecodeInput(int64_t now) {
    int start = 0;
    while (start < terminal.inputLength) {
        int used = DecodeKey(terminal.input + start, terminal.inputLength - start, 0);
        if (used == 0) {
            if (now - terminal.inputSinceMs < escapeTimeoutMs) break;
            // Timed out: a lone ESC is the Esc key, ESC and one byte that key with Alt
            // ("ESC [" is Alt+[); anything longer is a broken sequence and is dropped.
            int rest = terminal.inputLength - start;
            const unsigned char* bytes = terminal.input + start;
            if (rest == 1 && bytes[0] == 0x1B) PushNamedKey(PcKey::Esc, 0);
            else if (rest == 2 && bytes[0] == 0x1B) PushByte(bytes[1], ShiftAlt);
            used = rest;
        }
        start += used;
    }
    std::memmove(terminal.input, terminal.input + start, size_t(terminal.inputLength - start));
    terminal.inputLength -= start;
}

}  // namespace

// Reads what waits on standard input without blocking.
void ReadInput() {
    int64_t now = NowMs();
    for (;;) {
        int room = int(sizeof terminal.input) - terminal.inputLength;
        if (room == 0) {
            terminal.inputSinceMs = now - escapeTimeoutMs;   // full of an endless sequence
            DecodeInput(now);
            room = int(sizeof terminal.input) - terminal.inputLength;
        }
        ssize_t got = read(terminal.keys, terminal.input + terminal.inputLength, size_t(room));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        // A sequence is timed from when its first byte came.
        if (terminal.inputLength == 0) terminal.inputSinceMs = now;
        terminal.inputLength += int(got);
        terminal.bytesRead += uint32_t(got);
        int before = terminal.inputLength;
        DecodeInput(now);
        if (terminal.inputLength != 0 && terminal.inputLength != before) terminal.inputSinceMs = now;
    }
    DecodeInput(now);
}

}  // namespace tty
