#pragma once
// The terminal front end's shared state and the verbs its three files offer each other:
// the session (terminal.cpp: open, close, waits, the queries at open), the input
// (terminal_input.cpp: keys, mouse, answers) and the frames (terminal_frame.cpp).
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include <termios.h>
#include <unistd.h>

#include "platform/frontend.h"

namespace tty {

const uint32_t upperHalfBlock = 0x2580;
const int frameIntervalMs = 33;     // at most 30 frames a second
const int escapeTimeoutMs = 50;     // a lone ESC that long is the Esc key
const int textColumns = 80, textRows = 25;
const int answerTimeoutMs = 300;    // how long the terminal's answers to the queries may take
const int kittyQueryId = 31;
const int assumedCellWidth = 8, assumedCellHeight = 16;   // a forced mode's cells when none is told
const int assumedSixelLimit = 1000;  // the largest sixel image across and down when none is told
const int mltermIdentity = 24;       // the first value of mlterm's secondary device attributes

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

// The text the program wrote over a graphics picture, as terminal text over the half
// blocks (terminal_text_over.cpp). ReadGraphicsText takes the screen's written cells
// into terminal.written: 1 when there are some and the picture is shown smaller than
// the screen (at full size the font's own pixels are drawn).
int ReadGraphicsText(const ScreenShape& shape, const FrameLayout& layout);
// The background of the written cells in the half-cell of these spans.
uint32_t TextBackgroundIn(const BoxSpan& spanX, const BoxSpan& spanY);
// Writes the text into the wanted frame, each run of written cells once, from where its
// first column falls on the picture.
void WriteGraphicsText(const ScreenShape& shape, const FrameLayout& layout);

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
    GraphicsTextGrid textGrid {};       // the screen's text grid and the cells written
    std::vector<WrittenCell> written;   // in it, as the frame being built reads them
    std::string out;
    int hasDrawn = 0;
    uint32_t drawnGeneration = 0;
    int64_t lastFrameMs = 0;
    int64_t busySinceMs = 0;        // when the program last came back from waiting
    unsigned char input[256];
    int inputLength = 0;
    int64_t inputSinceMs = 0;           // arrival of the incomplete sequence held in input
    uint32_t bytesRead = 0;
    uint32_t events = 0;                // keys and mouse presses fed in

    // Pixel output (sixel or kitty) and what the terminal told about itself.
    Graphics graphics = Graphics::Blocks;
    int cellWidth = 0, cellHeight = 0;  // pixels of a character cell; 0 while unknown
    int cellAnswered = 0;               // the cell size came as an answer: exact
    double cellShape = 0;               // a cell's height over its width as best known; 0 unknown
    int areaAnswered = 0;               // the text area's size in pixels came as an answer
    int multiplexer = 0;                // tmux or GNU screen runs between us and the terminal
    int attributeAnswers = 0;           // primary device attributes answers read
    int answersWanted = 0;              // the count of them that ends the queries sent
    int64_t answersDeadlineMs = 0;      // when answers still missing are given up
    int offersSixel = 0;                // the last of them lists attribute 4
    int kittyAnswered = 0;              // the kitty graphics query was answered OK
    int sixelMaxWidth = 0, sixelMaxHeight = 0;   // the terminal's graphics limit; 0 unknown
    int takesWindowImages = 0;          // tells no limit but draws images as large as its
                                        // window (mlterm, known by its secondary attributes)
    int colourRegisters = 0;            // sixel colour registers as read at start; 0 unknown
    int registersRaised = 0;            // we set 256 registers; colourRegisters is put back at close
    char registersBack[24] = {};        // what puts them back, written by close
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

// Code page 437 as Unicode; the control codes are the glyphs the PC's font shows.
extern const uint16_t cp437Unicode[256];

extern TerminalState terminal;
extern volatile sig_atomic_t terminalResized;

// --- Session (terminal.cpp) ----------------------------------------------------------
int64_t NowMs();
void WriteAll(const char* data, size_t length);
void ReadTerminalSize();
// The pixels of one cell from `pixels` across `count` cells, where pixels may hold a
// border and spare pixels of less than a cell: never more than the real cell.
int CellFromPixels(int pixels, int count);
// The picture is drawn again from scratch, at a size and in colours now known.
void RedrawPicture();

// --- Input (terminal_input.cpp) ------------------------------------------------------
// Reads what waits on the terminal without blocking and feeds the keyboard and mouse.
void ReadInput();

// --- Frames (terminal_frame.cpp) -----------------------------------------------------
// Builds the frame of the screen into terminal.out; 1 when it is a picture (sixel or
// kitty), 0 when it is cells, whose changes AppendChangedCells then adds.
int BuildFrame(const ScreenShape& shape);
void AppendChangedCells();
// The emulated screen's pixel under the middle of a cell (from 0), as the frame places
// the picture; 0 when the cell is off the picture or a text screen is shown.
int ScreenPointOfCell(int column, int row, int* x, int* y);

}  // namespace tty
