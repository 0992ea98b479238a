// Text on the screen in every mode: the 80 x 25 cells of the text mode, characters
// drawn with the CP437 font in the graphics modes (each noted in the record of written
// cells), the BIOS teletype and write string.
#include <array>
#include <cstring>

#include "platform/bios.h"
#include "platform/machine.h"

extern const uint8_t font8x16[256 * 16];   // generated from the console font at build time

namespace {

int InTextMode() { return video.mode->mode == 3; }

// The font row shown on scan line `line` of a cell: all 16 rows in 480-line modes,
// rows 1 to 14 in 350-line modes, and pairs of rows merged in 200-line modes.
uint8_t GlyphLine(const uint8_t* glyph, int cellHeight, int line) {
    if (cellHeight >= 16) return glyph[line];
    if (cellHeight == 14) return glyph[line + 1];
    return static_cast<uint8_t>(glyph[2 * line] | glyph[2 * line + 1]);
}

// The 8 pixels of a glyph line as bytes of 0xFF (set) or 0, leftmost in the lowest
// address.
uint64_t GlyphLineMask(uint8_t bits) {
    static const auto masks = [] {
        std::array<uint64_t, 256> table{};
        for (int b = 0; b < 256; b++)
            for (int x = 0; x < 8; x++)
                if (b & (0x80 >> x)) table[b] |= 0xFFull << (8 * x);
        return table;
    }();
    return masks[bits];
}

// A cell of a direct-colour mode (16 lines, all on the screen): foreground and background
// as pixel values.
void DrawDirectColourCell(const uint8_t* glyph, int left, int top, uint32_t foreground, uint32_t background) {
    const ModeInfo* mode = video.mode;
    int pixelBytes = mode->bytesPerPixel;
    // The two pixel values as their bytes in memory, low byte first.
    uint8_t on[4], off[4];
    for (int k = 0; k < 4; k++) {
        on[k] = static_cast<uint8_t>(foreground >> (8 * k));
        off[k] = static_cast<uint8_t>(background >> (8 * k));
    }
    for (int line = 0; line < mode->cellHeight; line++) {
        uint8_t bits = glyph[line];
        uint8_t* pixel = superVgaMemory + (top + line) * mode->bytesPerLine + left * pixelBytes;
        for (int x = 0; x < 8; x++, pixel += pixelBytes) {
            const uint8_t* value = (bits & (0x80 >> x)) ? on : off;
            for (int k = 0; k < pixelBytes; k++) pixel[k] = value[k];
        }
    }
    ScreenChanged();
}

// The teletype's colour in graphics modes: white, or the highest index of 2 and 4 colours.
uint8_t TeletypeColour() { return static_cast<uint8_t>(video.mode->colours > 16 ? 15 : video.mode->colours - 1); }

}  // namespace

const uint8_t* FontGlyph(uint8_t character) { return font8x16 + character * 16; }

const TextCell* TextScreen() { return video.text; }

uint32_t TextColour(int nibble) { return ExpandDac(nibble & 15); }

int TextColumns() { return video.mode->textColumns; }
int TextRows() { return video.mode->textRows; }

void DrawCell(int row, int column, uint8_t character, uint8_t foreground, uint8_t background) {
    if (row < 0 || column < 0 || row >= TextRows() || column >= TextColumns()) return;
    if (InTextMode()) {
        video.text[row * 80 + column] =
            TextCell{character, static_cast<uint8_t>((background << 4) | (foreground & 0x0F))};
        ScreenChanged();
        return;
    }
    const uint8_t* glyph = FontGlyph(character);
    const ModeInfo* mode = video.mode;
    int height = mode->cellHeight;
    int left = column * 8, top = row * height;
    if (IsDirectColour(mode)) {
        uint32_t on = PixelOfColourIndex(foreground), off = PixelOfColourIndex(background);
        DrawDirectColourCell(glyph, left, top, on, off);
        return;
    }
    if (left + 8 > mode->width || top + height > mode->height) {
        for (int line = 0; line < height; line++) {
            uint8_t bits = GlyphLine(glyph, height, line);
            for (int x = 0; x < 8; x++)
                PutPixel(left + x, top + line, (bits & (0x80 >> x)) ? foreground : background);
        }
        NoteWrittenCell(row, column, character, foreground, background);
        return;
    }
    // A whole cell on the screen: 8 bytes a line in the 256-colour layout, one byte a
    // line and plane in the planar ones (cells start on a byte).
    for (int line = 0; line < height; line++) {
        uint8_t bits = GlyphLine(glyph, height, line);
        if (mode->planes == 0) {
            uint64_t on = GlyphLineMask(bits);
            uint64_t pixels = (on & (0x0101010101010101ull * foreground)) | (~on & (0x0101010101010101ull * background));
            memcpy(PlaneBase(0) + (top + line) * mode->bytesPerLine + left, &pixels, 8);
            continue;
        }
        int offset = (top + line) * mode->bytesPerLine + column;
        for (int p = 0; p < mode->planes; p++) {
            uint8_t on = (foreground >> p) & 1 ? bits : 0;
            uint8_t off = (background >> p) & 1 ? static_cast<uint8_t>(~bits) : 0;
            PlaneBase(p)[offset] = static_cast<uint8_t>(on | off);
        }
    }
    NoteWrittenCell(row, column, character, foreground, background);
    ScreenChanged();
}

void ClearTextScreen(uint8_t attribute) {
    for (TextCell& cell : video.text) cell = TextCell{' ', attribute};
    ScreenChanged();
}

// Moves the text rows up by one and blanks the last: cells in the text mode, the scan
// lines of the character rows in the graphics modes.
void ScrollUp(uint8_t attribute) {
    if (InTextMode()) {
        memmove(video.text, video.text + 80, sizeof(TextCell) * 80 * 24);
        for (int column = 0; column < 80; column++) video.text[24 * 80 + column] = TextCell{' ', attribute};
        ScreenChanged();
        return;
    }
    const ModeInfo* mode = video.mode;
    int lineBytes = mode->bytesPerLine;
    int rowBytes = lineBytes * mode->cellHeight;
    int keep = rowBytes * (mode->textRows - 1);
    int planes = mode->planes == 0 ? 1 : mode->planes;
    for (int p = 0; p < planes; p++) {
        memmove(PlaneBase(p), PlaneBase(p) + rowBytes, keep);
        memset(PlaneBase(p) + keep, 0, rowBytes);
    }
    // A direct-colour mode's blank row in the colour of index 0, as the palette modes show it.
    uint32_t blank = IsDirectColour(mode) ? PixelOfColourIndex(0) : 0;
    if (blank != 0) {
        int top = mode->cellHeight * (mode->textRows - 1);
        for (int y = top; y < top + mode->cellHeight; y++)
            for (int x = 0; x < mode->width; x++) StoreSuperVgaPixel(x, y, blank);
    }
    ScrollWrittenText();
    ScreenChanged();
}

// The BIOS teletype (interrupt 10h, AH=0Eh): carriage return, line feed, backspace and
// bell are acted on; other characters are written at the cursor, which moves on,
// wrapping at the end of the row and scrolling at the bottom.
void TeletypeOutput(uint8_t character) {
    VideoAdapter::Cursor& cursor = video.cursor;
    switch (character) {
    case '\r': cursor.column = 0; return;
    case '\n': break;
    case '\b':
        if (cursor.column > 0) cursor.column--;
        return;
    case 7: return;
    default:
        if (InTextMode()) {
            video.text[cursor.row * 80 + cursor.column].character = character;
            ScreenChanged();
        } else {
            DrawCell(cursor.row, cursor.column, character, TeletypeColour(), 0);
        }
        if (++cursor.column < TextColumns()) return;
        cursor.column = 0;
        break;
    }
    if (++cursor.row >= TextRows()) {
        cursor.row = static_cast<int16_t>(TextRows() - 1);
        ScrollUp(0x07);
    }
}

void VideoWriteString(uint8_t page, uint8_t attribute, uint8_t row, uint8_t column, const char* text,
                      uint16_t length) {
    if (page != 0) return;
    ActiveFrontEnd();
    int r = row, c = column;
    for (uint16_t i = 0; i < length; i++) {
        uint8_t character = static_cast<uint8_t>(text[i]);
        if (character == '\r') {
            c = 0;
        } else if (character == '\n') {
            r++;
        } else {
            if (InTextMode()) DrawCell(r, c, character, attribute & 0x0F, attribute >> 4);
            else DrawCell(r, c, character, attribute, 0);
            if (++c >= TextColumns()) {
                c = 0;
                r++;
            }
        }
    }
    PresentIfOpen();
}
