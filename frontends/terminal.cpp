// The terminal front end: the emulated screen drawn in the terminal the program runs
// in, and the terminal's keys and mouse clicks fed to the emulated keyboard and mouse.
//
// Graphics modes are drawn with upper-half-block characters, two pixels a cell (the
// foreground colour is the top pixel, the background the bottom one), in 24-bit colour.
// A cell is about twice as tall as wide, so each half is taken as a square. The picture
// is scaled to fit the terminal with the monitor's aspect ratio, never wider than the
// emulated screen, and centred. Scaling is a box filter: every emulated pixel belongs
// to the one terminal half-cell its centre falls in, and a half-cell shows the mean of
// its pixels (a half-cell that no centre falls in, when enlarging, takes the nearest).
// The text screen is written as real text in the middle of the terminal.
//
// Terminals that draw images get the real pixels instead of half blocks: a sixel
// image, or an image of the kitty graphics protocol. Each emulated pixel becomes the
// block of terminal pixels whose centres fall in it (nearest neighbour, exact colours),
// in the largest picture at the monitor's aspect that fits the terminal's pixel size,
// centred. Which one is found out at open from the terminal's answers to the kitty
// graphics query and the primary device attributes (4 is sixel), unless
// DOSPC_TERMINAL_GRAPHICS names it; the pixel size comes from the window size or, when
// its pixel fields are 0, from the answer to a text area size query. Half blocks are
// drawn when nothing answers in time. A sixel picture leaves the bottom row free: an
// image that reaches into it makes the terminal scroll.
//
// Only cells that differ from what the terminal shows are written; a picture is sent
// again only when the screen changed, a sixel picture only for the character rows that
// show changed screen rows. Frames are paced to at most 30 a second; a frame held back
// by the pacing is drawn before waiting.
//
// The terminal is put into raw mode (Ctrl+C still interrupts), the alternate screen,
// SGR mouse reporting and a hidden cursor by open; close puts back the settings saved
// at open and is safe to call from a signal handler (write and tcsetattr only).
#include "frontends/frontends.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/bios.h"
#include "frontends/keys.h"
#include "frontends/terminal_image.h"
#include "frontends/testing.h"
#include "platform/testing.h"

namespace {

// Code page 437 as Unicode; the control codes are the glyphs the PC's font shows.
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

const uint32_t upperHalfBlock = 0x2580;
const int frameIntervalMs = 33;     // at most 30 frames a second
const int escapeTimeoutMs = 50;     // a lone ESC that long is the Esc key
const int textColumns = 80, textRows = 25;
const int answerTimeoutMs = 300;    // how long the terminal's answers to the queries may take
const int kittyQueryId = 31;

// How graphics modes are drawn.
enum class Graphics : uint8_t { Blocks, Sixel, Kitty };

// One character cell as the terminal shows it; the foreground is unused for spaces.
struct TerminalCell {
    uint32_t glyph = 0;   // Unicode code point; 0 marks a cell whose content is unknown
    uint32_t foreground = 0;
    uint32_t background = 0;
    bool operator==(const TerminalCell&) const = default;
};

// Where the picture goes: outWidth x outHeight half-cells from cell (left, top).
struct FrameLayout {
    int outWidth, outHeight, left, top;
};

// A run of source pixels that make up one output pixel along one axis.
struct BoxSpan {
    int first, count;
};

// Where a pixel picture goes: width x height terminal pixels whose top left corner is
// (padLeft, padTop) pixels into the cell at (column, row).
struct PixelLayout {
    int width, height, column, row, padLeft, padTop;
    bool operator==(const PixelLayout&) const = default;
};

struct TerminalState {
    volatile sig_atomic_t isOpen = 0;
    int keys = STDIN_FILENO;   // the terminal's input: standard input, or /dev/tty when the
                               // image comes on standard input
    struct termios saved {};
    struct sigaction savedWinch {};
    int columns = 80, rows = 24;
    std::vector<TerminalCell> shown;    // what the terminal shows, columns x rows
    std::vector<TerminalCell> wanted;   // the next frame
    std::vector<uint32_t> pixels;
    std::vector<uint32_t> sums;         // red, green, blue and count per half-cell
    std::vector<BoxSpan> spansX, spansY;
    std::string out;
    int hasDrawn = 0;
    uint32_t drawnGeneration = 0;
    int64_t lastFrameMs = 0;
    unsigned char input[256];
    int inputLength = 0;
    int64_t inputSinceMs = 0;           // arrival of the incomplete sequence held in input
    uint32_t bytesRead = 0;
    uint32_t events = 0;                // keys and mouse presses fed in

    // Pixel output (sixel or kitty) and what the terminal told about itself.
    Graphics graphics = Graphics::Blocks;
    int cellWidth = 0, cellHeight = 0;  // pixels of a character cell; 0 while unknown
    int areaAnswered = 0;               // the text area's size in pixels came as an answer
    int attributeAnswers = 0;           // primary device attributes answers read
    int offersSixel = 0;                // the last of them lists attribute 4
    int kittyAnswered = 0;              // the kitty graphics query was answered OK
    int sixelMaxWidth = 0, sixelMaxHeight = 0;   // the largest sixel image; 0 unknown
    int colourRegisters = 0;            // sixel colour registers; 0 unknown
    int registersRaised = 0;            // we set 256 registers, to be put back at close
    int imageShown = 0;                 // a pixel picture is on the screen
    int imageId = 0;                    // kitty: the id of the image shown
    std::vector<uint32_t> palette;      // colours of the frame, in the order first seen
    std::vector<uint8_t> sourceIndices; // the emulated screen as indices into palette
    std::vector<uint8_t> scaled;        // the picture as sent: indices (sixel) or RGB (kitty)
    std::vector<int> mapX;              // source column of each picture column
    std::vector<uint8_t> scratch;
    std::vector<uint32_t> sentPixels;   // the screen as the picture shown has it
    PixelLayout sentLayout {};
    int sentWidth = 0;
};

TerminalState terminal;
volatile sig_atomic_t terminalResized = 0;

int64_t NowMs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void WriteAll(const char* data, size_t length) {
    while (length > 0) {
        ssize_t written = write(STDOUT_FILENO, data, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += written;
        length -= size_t(written);
    }
}

void OnWindowChange(int) { terminalResized = 1; }

void ReadTerminalSize() {
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        if (ioctl(terminal.keys, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
            size.ws_col = 80;
            size.ws_row = 24;
        }
    }
    terminal.columns = size.ws_col;
    terminal.rows = size.ws_row;
    // The pixel fields may count a border around the cells: whole cells are what counts.
    if (size.ws_xpixel >= size.ws_col && size.ws_ypixel >= size.ws_row) {
        terminal.cellWidth = size.ws_xpixel / size.ws_col;
        terminal.cellHeight = size.ws_ypixel / size.ws_row;
    }
    terminal.imageShown = 0;
    size_t cells = size_t(terminal.columns) * size_t(terminal.rows);
    terminal.shown.assign(cells, TerminalCell{});   // unknown: the next frame writes every cell
    terminal.wanted.assign(cells, TerminalCell{' ', 0, 0});
    terminal.hasDrawn = 0;
}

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
    double scale = double(columns) / shape.width;
    if (2.0 * rows / shownHeight < scale) scale = 2.0 * rows / shownHeight;
    if (scale > 1.0) scale = 1.0;
    FrameLayout layout;
    layout.outWidth = int(shape.width * scale + 0.5);
    layout.outHeight = int(shownHeight * scale + 0.5);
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

    // Mean colour of each half-cell, one output row at a time.
    std::vector<uint32_t>& sums = terminal.sums;
    std::vector<uint32_t> upper(size_t(layout.outWidth));
    sums.assign(size_t(layout.outWidth) * 4, 0);
    for (int oy = 0; oy < layout.outHeight; oy++) {
        std::fill(sums.begin(), sums.end(), 0);
        const BoxSpan& spanY = terminal.spansY[size_t(oy)];
        for (int y = spanY.first; y < spanY.first + spanY.count; y++) {
            const uint32_t* row = terminal.pixels.data() + size_t(y) * size_t(shape.width);
            uint32_t* sum = sums.data();
            for (const BoxSpan& spanX : terminal.spansX) {
                for (int x = spanX.first; x < spanX.first + spanX.count; x++) {
                    uint32_t pixel = row[x];
                    sum[0] += (pixel >> 16) & 0xFF;
                    sum[1] += (pixel >> 8) & 0xFF;
                    sum[2] += pixel & 0xFF;
                }
                sum[3] += uint32_t(spanX.count);
                sum += 4;
            }
        }
        for (int ox = 0; ox < layout.outWidth; ox++) {
            const uint32_t* sum = sums.data() + size_t(ox) * 4;
            uint32_t count = sum[3], half = count / 2;
            uint32_t colour = ((sum[0] + half) / count) << 16 | ((sum[1] + half) / count) << 8 |
                              ((sum[2] + half) / count);
            if (oy % 2 == 0) {
                upper[size_t(ox)] = colour;
                if (oy + 1 == layout.outHeight) colour = 0;   // an odd height: black below
                else continue;
            }
            int row = layout.top + oy / 2;
            TerminalCell& cell = terminal.wanted[size_t(row) * size_t(terminal.columns) +
                                                 size_t(layout.left + ox)];
            cell = TerminalCell{upperHalfBlock, upper[size_t(ox)], colour};
        }
    }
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

// --- Pixels ------------------------------------------------------------------------------


// The largest picture at the monitor's aspect that fits the terminal's pixels, centred.
// A sixel image leaves the bottom row free: an image reaching into it would scroll the
// screen. 0 when the terminal's pixel size is unknown.
int LayoutPixels(const ScreenShape& shape, PixelLayout& layout) {
    if (terminal.cellWidth <= 0 || terminal.cellHeight <= 0) return 0;
    int rows = terminal.rows - (terminal.graphics == Graphics::Sixel ? 1 : 0);
    if (rows < 1) return 0;
    int64_t areaWidth = int64_t(terminal.cellWidth) * terminal.columns;
    int64_t areaHeight = int64_t(terminal.cellHeight) * rows;
    int64_t fitWidth = areaWidth, fitHeight = areaHeight;
    if (terminal.graphics == Graphics::Sixel && terminal.sixelMaxWidth > 0 && terminal.sixelMaxHeight > 0) {
        if (fitWidth > terminal.sixelMaxWidth) fitWidth = terminal.sixelMaxWidth;
        if (fitHeight > terminal.sixelMaxHeight) fitHeight = terminal.sixelMaxHeight;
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
    layout = PixelLayout{int(width), int(height), int(left / terminal.cellWidth),
                         int(top / terminal.cellHeight), int(left % terminal.cellWidth),
                         int(top % terminal.cellHeight)};
    return 1;
}

// The screen's pixels as indices into the frame's palette (at most 256 colours).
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
                if (n == 256) n = 255;   // the adapter shows at most 256 colours
                else terminal.palette.push_back(colour);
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

// Builds the next frame into out; 1 when it is a picture, 0 when cells are to be written.
int BuildFrame(const ScreenShape& shape) {
    if (!shape.textMode && terminal.graphics != Graphics::Blocks && BuildPixelFrame(shape)) return 1;
    terminal.out.clear();
    if (terminal.imageShown) AppendClearScreen(terminal.out);
    std::fill(terminal.wanted.begin(), terminal.wanted.end(), TerminalCell{' ', 0, 0});
    if (shape.textMode) BuildTextFrame();
    else BuildGraphicsFrame(shape);
    return 0;
}

void DrawFrame() {
    uint32_t generation = ScreenGeneration();
    ScreenShape shape = CurrentScreenShape();
    if (!BuildFrame(shape)) {
        WriteAll(terminal.out.data(), terminal.out.size());   // the clearing of a picture
        AppendChangedCells();
    }
    WriteAll(terminal.out.data(), terminal.out.size());
    terminal.drawnGeneration = generation;
    terminal.hasDrawn = 1;
    terminal.lastFrameMs = NowMs();
}

// Draws when the picture changed; paced unless immediately is set.
void DrawIfChanged(int immediately) {
    if (terminalResized) {
        terminalResized = 0;
        ReadTerminalSize();
        // A terminal that gave its pixel size only as an answer is asked again; the
        // answer redraws the picture at the new size.
        if (terminal.graphics != Graphics::Blocks && terminal.areaAnswered) WriteAll("\x1b[14t", 5);
    }
    if (terminal.hasDrawn && terminal.drawnGeneration == ScreenGeneration()) return;
    if (!immediately && terminal.hasDrawn && NowMs() - terminal.lastFrameMs < frameIntervalMs) return;
    DrawFrame();
}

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

void MouseReport(int button, int pressed) {
    if (!pressed || (button & (32 | 64 | 128)) != 0) return;   // releases, motion, wheel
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
    if (marker == '?' && final == 'S' && count >= 3 && values[1] == 0) {   // a graphics attribute
        if (values[0] == 1) terminal.colourRegisters = values[2];
        if (values[0] == 2 && count >= 4) {
            terminal.sixelMaxWidth = values[2];
            terminal.sixelMaxHeight = values[3];
        }
        return;
    }
    if (!marker && final == 't' && values[0] == 4 && count >= 3) {   // the text area in pixels
        if (values[1] >= terminal.rows && values[2] >= terminal.columns) {
            terminal.cellWidth = values[2] / terminal.columns;
            terminal.cellHeight = values[1] / terminal.rows;
            terminal.areaAnswered = 1;
            terminal.hasDrawn = 0;   // redrawn at the size now known
            terminal.imageShown = 0;
        }
        return;
    }
    if (marker == '<') {
        if ((final == 'M' || final == 'm') && count >= 3) MouseReport(values[0], final == 'M');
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
        MouseReport(bytes[3] - 32, (bytes[3] & 3) != 3);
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

// --- The front end ------------------------------------------------------------------------

// Writes the queries, ended by a primary device attributes request that every terminal
// answers last, and reads input (keys typed meanwhile included) until that answer comes
// or the time is up. 1 when it came.
int AskTerminal(const std::string& queries) {
    int answers = terminal.attributeAnswers;
    std::string out = queries + "\x1b[c";
    WriteAll(out.data(), out.size());
    int64_t deadline = NowMs() + answerTimeoutMs;
    while (terminal.attributeAnswers == answers) {
        int64_t left = deadline - NowMs();
        if (left <= 0) return 0;
        struct pollfd input {terminal.keys, POLLIN, 0};
        int ready = ::poll(&input, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || !(input.revents & POLLIN)) return 0;
        uint32_t bytes = terminal.bytesRead;
        ReadInput();
        if (terminal.bytesRead == bytes) return 0;   // hung up
    }
    return 1;
}

// Picks half blocks, sixel or kitty from DOSPC_TERMINAL_GRAPHICS or, by default, from
// what the terminal answers: the kitty graphics query, the device attributes (4 is
// sixel) and, when the window size does not give it, the text area in pixels.
void ChooseGraphics() {
    std::string choice = TerminalGraphicsChoice();
    terminal.graphics = Graphics::Blocks;
    terminal.attributeAnswers = terminal.offersSixel = terminal.kittyAnswered = 0;
    terminal.sixelMaxWidth = terminal.sixelMaxHeight = terminal.colourRegisters = 0;
    terminal.registersRaised = terminal.areaAnswered = 0;
    if (choice == "blocks") return;
    std::string queries;
    if (choice != "sixel" && choice != "kitty")   // the kitty query: a 1 x 1 image, tested only
        queries += "\x1b_Gi=" + std::to_string(kittyQueryId) + ",s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
    if (terminal.cellWidth == 0) queries += "\x1b[14t";
    AskTerminal(queries);
    if (choice == "kitty" || (choice != "sixel" && terminal.kittyAnswered)) {
        terminal.graphics = Graphics::Kitty;
    } else if (choice == "sixel" || terminal.offersSixel) {
        terminal.graphics = Graphics::Sixel;
        // The colour registers and the largest image; at least 256 registers are wanted.
        AskTerminal("\x1b[?1;1;0S\x1b[?2;4;0S");
        if (terminal.colourRegisters > 0 && terminal.colourRegisters < 256) {
            WriteAll("\x1b[?1;3;256S", 11);
            terminal.registersRaised = 1;
        }
    }
    // Without the pixel size a picture cannot be fitted: half blocks, unless a mode was
    // forced, which takes cells of 8 x 16 pixels.
    if (terminal.cellWidth == 0 && terminal.graphics != Graphics::Blocks) {
        if (choice == "sixel" || choice == "kitty") {
            terminal.cellWidth = 8;
            terminal.cellHeight = 16;
        } else {
            terminal.graphics = Graphics::Blocks;
        }
    }
}

int TerminalOpen() {
    if (terminal.isOpen) return 1;
    if (!isatty(STDOUT_FILENO)) return 0;
    terminal.keys = STDIN_FILENO;
    if (!isatty(STDIN_FILENO)) {
        int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (tty < 0) return 0;
        terminal.keys = tty;
    }
    if (tcgetattr(terminal.keys, &terminal.saved) != 0) {
        if (terminal.keys != STDIN_FILENO) close(terminal.keys);
        terminal.keys = STDIN_FILENO;
        return 0;
    }
    std::string choice = TerminalGraphicsChoice();
    if (choice != "" && choice != "auto" && choice != "sixel" && choice != "kitty" && choice != "blocks")
        fprintf(stderr, "DOSPC_TERMINAL_GRAPHICS=%s is not sixel, kitty, blocks or auto; "
                "asking the terminal\n", choice.c_str());
    struct termios raw = terminal.saved;
    raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_cflag = (raw.c_cflag & ~tcflag_t(CSIZE | PARENB)) | CS8;
    raw.c_cc[VMIN] = 0;    // reads return at once with what is there
    raw.c_cc[VTIME] = 0;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;   // Ctrl+Z and Ctrl+\ are keys; Ctrl+C interrupts
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    if (tcsetattr(terminal.keys, TCSANOW, &raw) != 0) return 0;

    struct sigaction winch {};
    winch.sa_handler = OnWindowChange;
    sigemptyset(&winch.sa_mask);
    sigaction(SIGWINCH, &winch, &terminal.savedWinch);
    terminalResized = 0;
    terminal.inputLength = 0;
    ReadTerminalSize();
    terminal.isOpen = 1;
    // Alternate screen, hidden cursor, mouse button reports in the SGR form.
    static const char enter[] = "\x1b[?1049h\x1b[?25l\x1b[?1000h\x1b[?1006h\x1b[0m\x1b[2J";
    WriteAll(enter, sizeof enter - 1);
    ChooseGraphics();
    return 1;
}

void TerminalClose() {
    if (!terminal.isOpen) return;
    terminal.isOpen = 0;
    static const char deleteImages[] = "\x1b_Ga=d,d=A,q=2\x1b\\";
    static const char resetRegisters[] = "\x1b[?1;2;0S";
    if (terminal.graphics == Graphics::Kitty) WriteAll(deleteImages, sizeof deleteImages - 1);
    if (terminal.registersRaised) WriteAll(resetRegisters, sizeof resetRegisters - 1);
    static const char leave[] =
        "\x1b[?2026l\x1b[?1006l\x1b[?1000l\x1b[0m\x1b[2J\x1b[?25h\x1b[?1049l";
    WriteAll(leave, sizeof leave - 1);
    // Pending input (a mouse report, keys typed ahead) is dropped, not left for the shell.
    tcsetattr(terminal.keys, TCSAFLUSH, &terminal.saved);
    sigaction(SIGWINCH, &terminal.savedWinch, nullptr);
    if (terminal.keys != STDIN_FILENO) close(terminal.keys);
    terminal.keys = STDIN_FILENO;
}

void TerminalPresent() {
    if (!terminal.isOpen) return;
    DrawIfChanged(0);
}

void TerminalPoll() {
    if (!terminal.isOpen) return;
    ReadInput();
}

void TerminalWait(int timeoutMs) {
    if (!terminal.isOpen) return;
    ReadInput();
    DrawIfChanged(1);
    uint32_t events = terminal.events;
    int64_t deadline = timeoutMs < 0 ? -1 : NowMs() + timeoutMs;
    while (terminal.events == events) {
        int64_t now = NowMs();
        if (deadline >= 0 && now >= deadline) return;
        int64_t timeout = deadline < 0 ? -1 : deadline - now;
        if (terminal.inputLength > 0) {   // an incomplete sequence: wake when it times out
            int64_t left = terminal.inputSinceMs + escapeTimeoutMs - now;
            if (left < 0) left = 0;
            if (timeout < 0 || left < timeout) timeout = left;
        }
        struct pollfd input {terminal.keys, POLLIN, 0};
        int ready = ::poll(&input, 1, int(timeout));
        if (ready < 0 && errno == EINTR) {
            DrawIfChanged(1);   // a resize: draw for the new size and go on waiting
            continue;
        }
        if (ready > 0 && !(input.revents & POLLIN)) {
            // The terminal hung up: nothing more will come, so only let the time pass.
            if (timeout > 0) usleep(useconds_t(timeout) * 1000);
            return;
        }
        int before = terminal.inputLength;
        uint32_t bytes = terminal.bytesRead;
        ReadInput();
        if (ready > 0 && terminal.bytesRead == bytes && terminal.inputLength == before) {
            if (timeout > 0) usleep(useconds_t(timeout) * 1000);   // readable but empty: hung up
            return;
        }
    }
}

FrontEnd terminalFrontEnd = {
    "terminal", TerminalOpen, TerminalClose, TerminalPresent, TerminalWait, TerminalPoll, 1,
};

}  // namespace

FrontEnd* TerminalFrontEnd() { return &terminalFrontEnd; }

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
    terminal.sixelMaxWidth = terminal.sixelMaxHeight = 0;
    size_t cells = size_t(columns) * size_t(rows);
    terminal.shown.assign(cells, TerminalCell{});
    terminal.wanted.assign(cells, TerminalCell{' ', 0, 0});
    terminal.imageShown = 0;
    terminal.imageId = 0;
    if (!BuildFrame(CurrentScreenShape())) AppendChangedCells();
    return terminal.out;
}

