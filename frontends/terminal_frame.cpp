// The terminal front end's frames: the emulated screen as half blocks or text cells
// (only the cells that changed), or as a sixel or kitty picture.
//
// Graphics modes are drawn with upper-half-block characters, two pixels a cell (the
// foreground colour is the top pixel, the background the bottom one), in 24-bit colour.
// A half cell has the shape of the terminal's cells where their size is known, and is
// taken as a square (a cell twice as tall as wide) where it is not. The picture is
// scaled to fit the terminal with the monitor's aspect ratio, never wider than the
// emulated screen, and centred. Scaling is a box filter: every emulated pixel belongs
// to the one terminal half-cell its centre falls in, and a half-cell shows the mean of
// its pixels (a half-cell that no centre falls in, when enlarging, takes the nearest).
// The text screen is written as real text in the middle of the terminal.
//
// Terminals that draw images get the real pixels instead of half blocks: a sixel
// image, or an image of the kitty graphics protocol. Each emulated pixel becomes the
// block of terminal pixels whose centres fall in it (nearest neighbour, exact colours),
// in the largest picture at the monitor's aspect that fits the terminal's pixel size,
// centred. A sixel picture leaves the bottom row free: an image that reaches into it
// makes the terminal scroll.
//
// Only cells that differ from what the terminal shows are written; a picture is sent
// again only when the screen changed, a sixel picture only for the character rows that
// show changed screen rows. The session paces frames to at most 30 a second; a frame
// held back by the pacing is drawn before waiting.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frontends/terminal.h"
#include "frontends/terminal_image.h"
#include "frontends/testing.h"

namespace tty {

const uint16_t cp437Unicode[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

namespace {


// --- Drawing ----------------------------------------------------------------------------

int64_t CeilDiv(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

// Source pixel j goes to output pixel i when its centre, j + 1/2 scaled by out/in,
// falls in [i, i + 1).
void ComputeSpans(int in, int out, std::vector<BoxSpan>& spans) {
    spans.resize(size_t(out));
    for (int i = 0; i < out; i++) {
        int64_t first = CeilDiv(2 * int64_t(i) * in - out, 2 * int64_t(out));
        int64_t end = CeilDiv(2 * int64_t(i + 1) * in - out, 2 * int64_t(out));
        if (first < 0) first = 0;
        if (end > in) end = in;
        if (end <= first) {
            first = (2 * int64_t(i) + 1) * in / (2 * int64_t(out));
            if (first > in - 1) first = in - 1;
            end = first + 1;
        }
        spans[size_t(i)] = BoxSpan{int(first), int(end - first)};
    }
}

FrameLayout LayoutPicture(const ScreenShape& shape, int columns, int rows) {
    double aspect = shape.pixelAspect > 0 ? shape.pixelAspect : 1.0;
    double shownHeight = shape.height * aspect;   // in units of the pixel width
    double halfCell = terminal.cellShape > 0 ? terminal.cellShape / 2 : 1.0;   // height over width
    double scale = double(columns) / shape.width;   // half-cells across a pixel's width
    if (2.0 * rows * halfCell / shownHeight < scale) scale = 2.0 * rows * halfCell / shownHeight;
    if (scale > 1.0) scale = 1.0;
    FrameLayout layout;
    layout.outWidth = int(shape.width * scale + 0.5);
    layout.outHeight = int(shownHeight * scale / halfCell + 0.5);
    if (layout.outWidth < 1) layout.outWidth = 1;
    if (layout.outWidth > columns) layout.outWidth = columns;
    if (layout.outHeight < 1) layout.outHeight = 1;
    if (layout.outHeight > 2 * rows) layout.outHeight = 2 * rows;
    layout.left = (columns - layout.outWidth) / 2;
    layout.top = (rows - (layout.outHeight + 1) / 2) / 2;
    return layout;
}

void BuildGraphicsFrame(const ScreenShape& shape) {
    if (shape.width <= 0 || shape.height <= 0) return;
    terminal.pixels.resize(size_t(shape.width) * size_t(shape.height));
    RenderScreen(terminal.pixels.data());
    FrameLayout layout = LayoutPicture(shape, terminal.columns, terminal.rows);
    ComputeSpans(shape.width, layout.outWidth, terminal.spansX);
    ComputeSpans(shape.height, layout.outHeight, terminal.spansY);
    int text = ReadGraphicsText(shape, layout);
    const GraphicsTextGrid& grid = terminal.textGrid;

    // Mean colour of each half-cell, one output row at a time. Pixels of cells the
    // program wrote text in are left out, and a half-cell mostly of them takes the
    // text's background: the font's pixels never show as blocks.
    std::vector<uint32_t>& sums = terminal.sums;
    std::vector<uint32_t> upper(size_t(layout.outWidth));
    std::vector<uint8_t> upperIsText(size_t(layout.outWidth));
    sums.assign(size_t(layout.outWidth) * 5, 0);
    for (int oy = 0; oy < layout.outHeight; oy++) {
        std::fill(sums.begin(), sums.end(), 0);
        const BoxSpan& spanY = terminal.spansY[size_t(oy)];
        for (int y = spanY.first; y < spanY.first + spanY.count; y++) {
            const uint32_t* row = terminal.pixels.data() + size_t(y) * size_t(shape.width);
            const WrittenCell* cells = text && y / grid.cellHeight < grid.rows
                                           ? terminal.written.data() + size_t(y / grid.cellHeight) * size_t(grid.columns)
                                           : nullptr;
            uint32_t* sum = sums.data();
            for (const BoxSpan& spanX : terminal.spansX) {
                for (int x = spanX.first; x < spanX.first + spanX.count; x++) {
                    if (cells && (x >> 3) < grid.columns && cells[x >> 3].written) {
                        sum[4]++;
                        continue;
                    }
                    uint32_t pixel = row[x];
                    sum[0] += (pixel >> 16) & 0xFF;
                    sum[1] += (pixel >> 8) & 0xFF;
                    sum[2] += pixel & 0xFF;
                    sum[3]++;
                }
                sum += 5;
            }
        }
        for (int ox = 0; ox < layout.outWidth; ox++) {
            const uint32_t* sum = sums.data() + size_t(ox) * 5;
            uint32_t count = sum[3], half = count / 2;
            int isText = sum[4] > 0 && sum[4] >= count;
            uint32_t colour = isText ? TextBackgroundIn(terminal.spansX[size_t(ox)], spanY)
                                     : ((sum[0] + half) / count) << 16 | ((sum[1] + half) / count) << 8 |
                                           ((sum[2] + half) / count);
            if (oy % 2 == 0) {
                upper[size_t(ox)] = colour;
                upperIsText[size_t(ox)] = uint8_t(isText);
                if (oy + 1 == layout.outHeight) colour = 0, isText = 0;   // an odd height: black below
                else continue;
            }
            int row = layout.top + oy / 2;
            TerminalCell& cell = terminal.wanted[size_t(row) * size_t(terminal.columns) +
                                                 size_t(layout.left + ox)];
            if (isText && upperIsText[size_t(ox)] && colour == upper[size_t(ox)]) cell = TerminalCell{' ', 0, colour};
            else cell = TerminalCell{upperHalfBlock, upper[size_t(ox)], colour};
        }
    }
    if (text) WriteGraphicsText(shape, layout);
}

void BuildTextFrame() {
    const TextCell* text = TextScreen();
    int left = terminal.columns > textColumns ? (terminal.columns - textColumns) / 2 : 0;
    int top = terminal.rows > textRows ? (terminal.rows - textRows) / 2 : 0;
    uint32_t palette[16];
    for (int i = 0; i < 16; i++) palette[i] = TextColour(i);
    for (int r = 0; r < textRows && top + r < terminal.rows; r++) {
        for (int c = 0; c < textColumns && left + c < terminal.columns; c++) {
            TextCell source = text[r * textColumns + c];
            uint32_t glyph = cp437Unicode[source.character];
            // Bit 7 of the attribute is blink, not a bright background, as on a PC at start.
            terminal.wanted[size_t(top + r) * size_t(terminal.columns) + size_t(left + c)] =
                TerminalCell{glyph, glyph == ' ' ? 0 : palette[source.attribute & 0x0F],
                             palette[(source.attribute >> 4) & 0x07]};
        }
    }
}

void AppendColour(std::string& out, int selector, uint32_t colour) {
    out += "\x1b[";
    AppendNumber(out, unsigned(selector));
    out += ";2;";
    AppendNumber(out, (colour >> 16) & 0xFF);
    out += ';';
    AppendNumber(out, (colour >> 8) & 0xFF);
    out += ';';
    AppendNumber(out, colour & 0xFF);
    out += 'm';
}

void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}


// --- Pixels ------------------------------------------------------------------------------


// The largest picture at the monitor's aspect that fits the terminal's pixels, centred.
// A sixel image leaves the bottom row free: an image reaching into it would scroll the
// screen, and stays within the terminal's graphics limit (xterm's default of 1000 x 1000
// while none is told, the window's pixels for a terminal known to take images that
// large), counting the transparent pixels that start it inside its first cell: a terminal
// drops an image beyond its limit whole. Where the limit binds, the picture starts at a
// cell's edge, less than a cell from the centre. 0 when the terminal's pixel size is
// unknown.
int LayoutPixels(const ScreenShape& shape, PixelLayout& layout) {
    if (terminal.cellWidth <= 0 || terminal.cellHeight <= 0) return 0;
    int rows = terminal.rows - (terminal.graphics == Graphics::Sixel ? 1 : 0);
    if (rows < 1) return 0;
    int64_t areaWidth = int64_t(terminal.cellWidth) * terminal.columns;
    int64_t areaHeight = int64_t(terminal.cellHeight) * rows;
    int64_t fitWidth = areaWidth, fitHeight = areaHeight;
    int64_t limitWidth = areaWidth, limitHeight = areaHeight;
    int told = terminal.sixelMaxWidth > 0 && terminal.sixelMaxHeight > 0;
    if (terminal.graphics == Graphics::Sixel && (told || !terminal.takesWindowImages)) {
        limitWidth = told ? terminal.sixelMaxWidth : assumedSixelLimit;
        limitHeight = told ? terminal.sixelMaxHeight : assumedSixelLimit;
        if (fitWidth > limitWidth) fitWidth = limitWidth;
        if (fitHeight > limitHeight) fitHeight = limitHeight;
    }
    double aspect = shape.pixelAspect > 0 ? shape.pixelAspect : 1.0;
    double ratio = shape.width / (shape.height * aspect);   // width over height as shown
    int64_t width = fitWidth, height = int64_t(fitWidth / ratio + 0.5);
    if (height > fitHeight) {
        height = fitHeight;
        width = int64_t(fitHeight * ratio + 0.5);
        if (width > fitWidth) width = fitWidth;
    }
    if (width < 1 || height < 1) return 0;
    int64_t left = (areaWidth - width) / 2, top = (areaHeight - height) / 2;
    if (width + left % terminal.cellWidth > limitWidth) left -= left % terminal.cellWidth;
    if (height + top % terminal.cellHeight > limitHeight) top -= top % terminal.cellHeight;
    layout = PixelLayout{int(width), int(height), int(left / terminal.cellWidth),
                         int(top / terminal.cellHeight), int(left % terminal.cellWidth),
                         int(top % terminal.cellHeight)};
    return 1;
}

// The screen's pixels as indices into the frame's palette: the screen's own colours, or
// 256 chosen for a screen of more (a direct-colour mode).
void IndexScreen() {
    const std::vector<uint32_t>& pixels = terminal.pixels;
    terminal.sourceIndices.resize(pixels.size());
    terminal.palette.clear();
    uint32_t lastColour = 0xFFFFFFFF;
    uint8_t lastIndex = 0;
    for (size_t i = 0; i < pixels.size(); i++) {
        uint32_t colour = pixels[i];
        if (colour != lastColour) {
            size_t n = 0;
            while (n < terminal.palette.size() && terminal.palette[n] != colour) n++;
            if (n == terminal.palette.size()) {
                if (n == 256) {
                    ChooseRegisters(pixels, terminal.sourceIndices, terminal.palette);
                    return;
                }
                terminal.palette.push_back(colour);
            }
            lastColour = colour;
            lastIndex = uint8_t(n);
        }
        terminal.sourceIndices[i] = lastIndex;
    }
}

// The picture row that shows screen row `source`, and back: each terminal pixel
// shows the emulated pixel its centre falls in.
int SourceOf(int y, int in, int out) { return int((2 * int64_t(y) + 1) * in / (2 * int64_t(out))); }

// Appends rows firstRow to endRow of the screen as a picture of layout's size (kitty:
// always the whole picture). A part starts at the top of a character cell.
void AppendPixelFrame(const ScreenShape& shape, const PixelLayout& layout, int firstRow, int endRow,
                      std::string& out) {
    terminal.mapX.resize(size_t(layout.width));
    for (int x = 0; x < layout.width; x++) terminal.mapX[size_t(x)] = SourceOf(x, shape.width, layout.width);
    int bytesPerPixel = terminal.graphics == Graphics::Kitty ? 3 : 1;
    size_t rowBytes = size_t(layout.width) * size_t(bytesPerPixel);
    terminal.scaled.resize(rowBytes * size_t(endRow - firstRow));
    int previousSource = -1;
    for (int y = firstRow; y < endRow; y++) {
        uint8_t* row = terminal.scaled.data() + size_t(y - firstRow) * rowBytes;
        int source = SourceOf(y, shape.height, layout.height);
        if (source == previousSource) {
            std::memcpy(row, row - rowBytes, rowBytes);
            continue;
        }
        previousSource = source;
        if (bytesPerPixel == 1) {
            const uint8_t* from = terminal.sourceIndices.data() + size_t(source) * size_t(shape.width);
            for (int x = 0; x < layout.width; x++) row[x] = from[terminal.mapX[size_t(x)]];
        } else {
            const uint32_t* from = terminal.pixels.data() + size_t(source) * size_t(shape.width);
            for (int x = 0; x < layout.width; x++, row += 3) {
                uint32_t colour = from[terminal.mapX[size_t(x)]];
                row[0] = uint8_t(colour >> 16);
                row[1] = uint8_t(colour >> 8);
                row[2] = uint8_t(colour);
            }
        }
    }
    int padTop = firstRow == 0 ? layout.padTop : 0;
    int cellHeight = terminal.cellHeight;
    int cellRow = firstRow == 0 ? layout.row : (layout.row * cellHeight + layout.padTop + firstRow) / cellHeight;
    out += "\x1b[";
    AppendNumber(out, unsigned(cellRow + 1));
    out += ';';
    AppendNumber(out, unsigned(layout.column + 1));
    out += 'H';
    if (terminal.graphics == Graphics::Sixel) {
        IndexedPicture picture{layout.width, endRow - firstRow, terminal.scaled.data(),
                               terminal.palette.data(), int(terminal.palette.size())};
        AppendSixel(out, picture, layout.padLeft, padTop);
    } else {
        // A new image under a new id, then the old one deleted: no moment without a picture.
        int previous = terminal.imageId;
        terminal.imageId = previous == 1 ? 2 : 1;
        AppendKittyImage(out, terminal.scaled.data(), layout.width, layout.height, terminal.imageId,
                         layout.padLeft, layout.padTop, terminal.scratch);
        if (previous != 0) {
            out += "\x1b_Ga=d,d=I,q=2,i=";
            AppendNumber(out, unsigned(previous));
            out += "\x1b\\";
        }
    }
}

// Appends what clears the screen of text and pictures; the next text frame writes every cell.
void AppendClearScreen(std::string& out) {
    out += "\x1b[0m\x1b[2J";
    if (terminal.graphics == Graphics::Kitty) out += "\x1b_Ga=d,d=A,q=2\x1b\\";
    terminal.imageId = 0;
    terminal.imageShown = 0;
    terminal.shown.assign(terminal.shown.size(), TerminalCell{});
}

// Builds the frame of a graphics mode as a picture into terminal.out; 0 when the
// terminal's pixel size is unknown (half blocks are drawn then).
int BuildPixelFrame(const ScreenShape& shape) {
    PixelLayout layout;
    if (shape.width <= 0 || shape.height <= 0 || !LayoutPixels(shape, layout)) return 0;
    terminal.pixels.resize(size_t(shape.width) * size_t(shape.height));
    RenderScreen(terminal.pixels.data());
    std::string& out = terminal.out;
    out.clear();
    int firstRow = 0, endRow = layout.height;
    const std::vector<uint32_t>& pixels = terminal.pixels;
    const std::vector<uint32_t>& sent = terminal.sentPixels;
    if (terminal.imageShown && layout == terminal.sentLayout && pixels.size() == sent.size() &&
        shape.width == terminal.sentWidth) {
        // The same picture at the same place is not sent again; of a sixel picture only
        // the character rows that show changed screen rows are.
        size_t rowLength = size_t(shape.width) * sizeof(uint32_t);
        int first = -1, last = -1;
        for (int y = 0; y < shape.height; y++) {
            size_t offset = size_t(y) * size_t(shape.width);
            if (std::memcmp(pixels.data() + offset, sent.data() + offset, rowLength) == 0) continue;
            if (first < 0) first = y;
            last = y;
        }
        if (first < 0) return 1;
        if (terminal.graphics == Graphics::Sixel) {
            int from = 0, to = layout.height;
            while (from < layout.height && SourceOf(from, shape.height, layout.height) < first) from++;
            while (to > from && SourceOf(to - 1, shape.height, layout.height) > last) to--;
            int cellHeight = terminal.cellHeight;
            int top = layout.row * cellHeight + layout.padTop;   // the picture's first pixel row
            int startCell = (top + from) / cellHeight, endCell = (top + to + cellHeight - 1) / cellHeight;
            firstRow = startCell * cellHeight - top > 0 ? startCell * cellHeight - top : 0;
            endRow = endCell * cellHeight - top < layout.height ? endCell * cellHeight - top : layout.height;
        }
    }
    terminal.sentLayout = layout;
    terminal.sentWidth = shape.width;
    terminal.sentPixels = terminal.pixels;
    if (terminal.graphics == Graphics::Sixel) IndexScreen();
    out = "\x1b[?2026h";
    if (!terminal.imageShown) AppendClearScreen(out);
    AppendPixelFrame(shape, layout, firstRow, endRow, out);
    out += "\x1b[?2026l";
    terminal.imageShown = 1;
    return 1;
}

}  // namespace

// Puts into out the cells of wanted that differ from shown, then shown is wanted.
void AppendChangedCells() {
    std::string& out = terminal.out;
    out.clear();
    int cursorColumn = -1, cursorRow = -1;
    int64_t foreground = -1, background = -1;
    for (int row = 0; row < terminal.rows; row++) {
        for (int column = 0; column < terminal.columns; column++) {
            size_t index = size_t(row) * size_t(terminal.columns) + size_t(column);
            const TerminalCell& cell = terminal.wanted[index];
            if (cell == terminal.shown[index]) continue;
            if (out.empty()) out = "\x1b[?2026h";   // one synchronised update where supported
            if (cursorRow != row || cursorColumn != column) {
                out += "\x1b[";
                AppendNumber(out, unsigned(row + 1));
                out += ';';
                AppendNumber(out, unsigned(column + 1));
                out += 'H';
            }
            if (cell.glyph != ' ' && int64_t(cell.foreground) != foreground) {
                AppendColour(out, 38, cell.foreground);
                foreground = cell.foreground;
            }
            if (int64_t(cell.background) != background) {
                AppendColour(out, 48, cell.background);
                background = cell.background;
            }
            AppendUtf8(out, cell.glyph);
            terminal.shown[index] = cell;
            cursorRow = row;
            cursorColumn = column + 1;
            // At the right edge the cursor waits to wrap; place it afresh for the next cell.
            if (cursorColumn == terminal.columns) cursorColumn = -1;
        }
    }
    if (out.empty()) return;
    out += "\x1b[?2026l";
}

int BuildFrame(const ScreenShape& shape) {
    if (!shape.textMode && terminal.graphics != Graphics::Blocks && BuildPixelFrame(shape)) return 1;
    terminal.out.clear();
    if (terminal.imageShown) AppendClearScreen(terminal.out);
    std::fill(terminal.wanted.begin(), terminal.wanted.end(), TerminalCell{' ', 0, 0});
    if (shape.textMode) BuildTextFrame();
    else BuildGraphicsFrame(shape);
    return 0;
}

// The emulated screen's pixel under the middle of a cell (counted from 0), where the
// frame puts the picture; 0 when the cell is off it or a text screen is shown.
int ScreenPointOfCell(int column, int row, int* x, int* y) {
    ScreenShape shape = CurrentScreenShape();
    if (shape.textMode || shape.width <= 0 || shape.height <= 0) return 0;
    double across, down;
    PixelLayout pixels;
    if (terminal.graphics != Graphics::Blocks && LayoutPixels(shape, pixels)) {
        double left = double(pixels.column) * terminal.cellWidth + pixels.padLeft;
        double top = double(pixels.row) * terminal.cellHeight + pixels.padTop;
        across = ((column + 0.5) * terminal.cellWidth - left) * shape.width / pixels.width;
        down = ((row + 0.5) * terminal.cellHeight - top) * shape.height / pixels.height;
    } else {
        FrameLayout blocks = LayoutPicture(shape, terminal.columns, terminal.rows);
        across = (column - blocks.left + 0.5) * shape.width / blocks.outWidth;
        down = ((row - blocks.top) * 2 + 1.0) * shape.height / blocks.outHeight;   // two half-cells a cell
    }
    if (across < 0 || down < 0 || across >= shape.width || down >= shape.height) return 0;
    *x = int(across);
    *y = int(down);
    return 1;
}

}  // namespace tty

using namespace tty;

const std::string& TerminalFrameForTest(const char* graphics, int columns, int rows, int cellWidth,
                                        int cellHeight) {
    std::string choice = graphics;
    terminal.graphics = choice == "sixel"   ? Graphics::Sixel
                        : choice == "kitty" ? Graphics::Kitty
                                            : Graphics::Blocks;
    terminal.columns = columns;
    terminal.rows = rows;
    terminal.cellWidth = cellWidth;
    terminal.cellHeight = cellHeight;
    terminal.cellShape = cellWidth > 0 ? double(cellHeight) / cellWidth : 0;
    terminal.sixelMaxWidth = terminal.sixelMaxHeight = 0;
    terminal.takesWindowImages = 0;
    size_t cells = size_t(columns) * size_t(rows);
    terminal.shown.assign(cells, TerminalCell{});
    terminal.wanted.assign(cells, TerminalCell{' ', 0, 0});
    terminal.imageShown = 0;
    terminal.imageId = 0;
    if (!BuildFrame(CurrentScreenShape())) AppendChangedCells();
    return terminal.out;
}

std::vector<TerminalCellForTest> TerminalCellsForTest() {
    std::vector<TerminalCellForTest> cells;
    for (const TerminalCell& cell : terminal.wanted) cells.push_back({cell.glyph, cell.foreground, cell.background});
    return cells;
}
