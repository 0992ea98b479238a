// Text drawn in a graphics mode, found again for the half blocks: where the picture is
// shown smaller than the screen, a line of the PC's font (the status line, a message)
// would shrink to a smear of half blocks, so each row of cells that holds such text is
// written as terminal text at its place instead.
#include <unordered_map>

#include "frontends/terminal.h"
#include "platform/frontend.h"

namespace tty {
namespace {

// The scan lines of a cell as the adapter draws text in a mode of this height (400: the
// Super VGA's 640 x 400).
int CellHeight(int screenHeight) { return screenHeight >= 400 ? 16 : screenHeight >= 348 ? 14 : 8; }

uint8_t GlyphRow(const uint8_t* glyph, int cellHeight, int line) {
    if (cellHeight >= 16) return glyph[line];
    if (cellHeight == 14) return glyph[line + 1];
    return static_cast<uint8_t>(glyph[2 * line] | glyph[2 * line + 1]);
}

// A cell's set pixels as a key: 8 bits a line, at most 16 lines.
struct CellBits {
    uint8_t lines[16] = {};
    bool operator==(const CellBits&) const = default;
};
struct CellBitsHash {
    size_t operator()(const CellBits& bits) const {
        uint64_t h = 1469598103934665603ull;
        for (uint8_t line : bits.lines) h = (h ^ line) * 1099511628211ull;
        return size_t(h);
    }
};

struct FontIndex {
    int cellHeight = 0;
    std::unordered_map<CellBits, uint8_t, CellBitsHash> characterOf;
};
FontIndex fontIndex;

// The font's glyphs by their pixels at this cell height; the lowest character of a shape
// stands for the others, and the blanks 0 and 255 are a space.
void IndexFont(int cellHeight) {
    if (fontIndex.cellHeight == cellHeight) return;
    fontIndex = FontIndex{};
    fontIndex.cellHeight = cellHeight;
    for (int c = 255; c >= 0; c--) {
        CellBits bits;
        const uint8_t* glyph = FontGlyph(uint8_t(c));
        for (int line = 0; line < cellHeight; line++) bits.lines[line] = GlyphRow(glyph, cellHeight, line);
        fontIndex.characterOf[bits] = uint8_t(c == 0 || c == 255 ? ' ' : c);
    }
}

struct FoundCell {
    int found = 0;
    uint8_t character = ' ';
    uint32_t foreground = 0, background = 0;
};

// The character a cell of the screen shows, when its pixels are one of the font's glyphs
// in two colours (or one colour: a space).
FoundCell FindCharacter(const uint32_t* pixels, int width, int left, int top, int cellHeight) {
    FoundCell cell;
    uint32_t first = pixels[size_t(top) * size_t(width) + size_t(left)], other = first;
    int two = 0;
    CellBits bits;
    for (int line = 0; line < cellHeight; line++) {
        const uint32_t* row = pixels + size_t(top + line) * size_t(width) + size_t(left);
        for (int x = 0; x < 8; x++) {
            if (row[x] == first) continue;
            if (!two) other = row[x], two = 1;
            else if (row[x] != other) return cell;
            bits.lines[line] |= uint8_t(0x80 >> x);
        }
    }
    if (!two) return FoundCell{1, ' ', first, first};
    auto known = fontIndex.characterOf.find(bits);
    if (known != fontIndex.characterOf.end()) return FoundCell{1, known->second, other, first};
    for (int line = 0; line < cellHeight; line++) bits.lines[line] = uint8_t(~bits.lines[line]);
    known = fontIndex.characterOf.find(bits);
    if (known != fontIndex.characterOf.end()) return FoundCell{1, known->second, first, other};
    return cell;
}

}  // namespace

void OverlayGraphicsText(const ScreenShape& shape, const uint32_t* pixels, const FrameLayout& layout) {
    int cellHeight = CellHeight(shape.height);
    int textColumns = shape.width / 8, textRows = shape.height / cellHeight;
    if (layout.outHeight >= shape.height || textColumns < 1) return;   // shown at full size
    IndexFont(cellHeight);
    std::vector<FoundCell> found(static_cast<size_t>(textColumns));
    for (int r = 0; r < textRows; r++) {
        int letters = 0, complete = 1, end = 0;
        for (int c = 0; c < textColumns && complete; c++) {
            found[size_t(c)] = FindCharacter(pixels, shape.width, c * 8, r * cellHeight, cellHeight);
            complete = found[size_t(c)].found;
            if (found[size_t(c)].character != ' ') letters++, end = c + 1;
        }
        // A row wholly of font cells with some letters in it is text; a picture's plain
        // areas (blanks only) stay half blocks. Its text goes one character a terminal
        // column from the picture's left, when it fits, and the rest of the row takes the
        // background of its last cell.
        if (!complete || letters < 3 || end > layout.outWidth) continue;
        int middle = r * cellHeight + cellHeight / 2;
        int row = layout.top + middle * layout.outHeight / shape.height / 2;
        if (row < 0 || row >= terminal.rows) continue;
        uint32_t background = found[size_t(textColumns - 1)].background;
        for (int x = 0; x < layout.outWidth; x++) {
            FoundCell cell = x < textColumns ? found[size_t(x)] : FoundCell{1, ' ', 0, background};
            uint32_t glyph = cp437Unicode[cell.character];
            terminal.wanted[size_t(row) * size_t(terminal.columns) + size_t(layout.left + x)] =
                TerminalCell{glyph, glyph == ' ' ? 0 : cell.foreground, cell.background};
        }
    }
}

}  // namespace tty
