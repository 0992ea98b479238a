// A file's name made drawable in the PC's font: quoted as messages quote it, then in the
// PC's code page.
#include "view/drawn_name.h"

#include <cstring>
#include <string>

#include "platform/dos.h"

namespace {

// The characters of the code page's bytes 128 to 255, in byte order.
const uint16_t UpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The code page's byte for a character, "?" where it has none.
char PcByte(uint32_t code) {
    if (code >= 0x20 && code < 0x7F) return static_cast<char>(code);
    for (int i = 0; i < 128; ++i)
        if (UpperHalf[i] == code) return static_cast<char>(128 + i);
    return '?';
}

}  // namespace

void MakeDrawableName(const char* name, char* out, uint16_t size) {
    if (size == 0) return;
    // Quoted, the name holds printable ASCII and whole UTF-8 sequences only.
    std::string quoted(4 * 1024 + 16, '\0');
    DosQuoteName(name, quoted.data(), static_cast<uint32_t>(quoted.size()));
    const unsigned char* text = reinterpret_cast<const unsigned char*>(quoted.c_str());
    uint16_t length = 0;
    while (*text != 0 && length + 1 < size) {
        uint32_t code = *text;
        int more = code >= 0xF0 ? 3 : code >= 0xE0 ? 2 : code >= 0xC0 ? 1 : 0;
        if (more) code &= 0x3Fu >> more;
        ++text;
        for (; more > 0 && (*text & 0xC0) == 0x80; --more, ++text) code = (code << 6) | (*text & 0x3Fu);
        out[length++] = PcByte(code);
    }
    out[length] = 0;
}

void CutInTheMiddle(char* text, uint16_t columns) {
    size_t length = strlen(text);
    if (length <= columns) return;
    if (columns == 0) {
        text[0] = 0;
        return;
    }
    size_t kept = columns - 1u, head = (kept + 1) / 2, tail = kept - head;
    text[head] = '~';
    memmove(text + head + 1, text + length - tail, tail);
    text[columns] = 0;
}
