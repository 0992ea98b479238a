#pragma once
// Inside the emulated PC: the adapter record, the settings and the verbs one service
// unit offers another. Only platform/*.cpp include this.
#include <cstdint>
#include <string>

#include "platform/frontend.h"

// --- Settings (the DOSPC_* variables, see platform.cpp) ----------------------------
struct Settings {
    std::string display;      // "", "headless", "sdl", "terminal"
    std::string adapter = "vga";
    std::string videoKb;      // "" = the adapter's own amount
    std::string memoryKb;     // "" = ample
    std::string mouse = "1";
    std::string dosVersion = "6.22";
    std::string keys;
    std::string fault;        // "read:3", "write:1", "open:2"
    std::string diskBytes;    // "" = unlimited
    std::string terminalGraphics;   // "", "auto", "sixel", "kitty", "blocks"
};
extern Settings settings;

// --- Video modes and the adapter ---------------------------------------------------
enum class AdapterKind : uint8_t { Vga, Ega, EgaMono, Mcga, Cga, Hercules, Mda };

struct ModeInfo {
    uint8_t mode;
    int16_t width, height;   // pixels; the text mode gives its 640 x 400 picture
    int16_t colours;
    int16_t bitsPerPixel;    // 1, 2, 4 or 8; 4 for the text mode's attributes
    uint8_t planes;          // bit planes in video memory; 0 for the text mode and mode 19
    int16_t bytesPerLine;    // of one plane (mode 19: 320)
    int16_t textColumns, textRows;
    int16_t cellHeight;      // scan lines of one character cell
};
const ModeInfo* FindMode(int mode);    // null for a mode this PC does not know

// Register groups after the EGA/VGA ones; only what the program touches is modelled.
struct VideoAdapter {
    AdapterKind kind = AdapterKind::Vga;
    int16_t memoryKb = 256;
    const ModeInfo* mode = nullptr;
    struct Sequencer { uint8_t index = 0; uint8_t mapMask = 0x0F; } seq;
    struct Graphics { uint8_t index = 0; uint8_t readMapSelect = 0; uint8_t bitMask = 0xFF; } gfx;
    uint8_t latch[4] = {};
    alignas(64) uint8_t planes[4][65536] = {};   // mode 19 keeps its 64000 linear bytes in plane 0
    uint8_t dac[256][3] = {};        // 6-bit red, green, blue
    TextCell text[80 * 25] = {};
    struct Cursor { int16_t row = 0; int16_t column = 0; } cursor;
    uint32_t generation = 0;
};
extern VideoAdapter video;

void VideoReset();                   // adapter from the settings, start-up text mode
int AdapterAcceptsMode(int mode);
int AdapterHasDac();
void SetMode(const ModeInfo* mode);  // clears memory, default colours and registers
// Raises the generation: the front ends, called after changes, redraw from it.
inline void ScreenChanged() { video.generation++; }

// Graphics modes; -1 off the screen (and in the text mode).
inline int GetPixel(int x, int y) {
    const ModeInfo* mode = video.mode;
    if (mode->mode == 3 || x < 0 || y < 0 || x >= mode->width || y >= mode->height) return -1;
    if (mode->planes == 0) return video.planes[0][y * 320 + x];
    int offset = y * mode->bytesPerLine + (x >> 3);
    int bit = 7 - (x & 7);
    int value = 0;
    for (int p = 0; p < mode->planes; p++) value |= ((video.planes[p][offset] >> bit) & 1) << p;
    return value;
}

// The pixel on the screen, without a check: (x, y) on the screen of a graphics mode.
inline void StorePixel(int x, int y, int colour) {
    const ModeInfo* mode = video.mode;
    if (mode->planes == 0) {
        video.planes[0][y * 320 + x] = static_cast<uint8_t>(colour);
        return;
    }
    int offset = y * mode->bytesPerLine + (x >> 3);
    uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
    for (int p = 0; p < mode->planes; p++) {
        if (colour & (1 << p)) video.planes[p][offset] |= bit;
        else video.planes[p][offset] &= static_cast<uint8_t>(~bit);
    }
}

inline void PutPixel(int x, int y, int colour) {
    const ModeInfo* mode = video.mode;
    if (mode->mode == 3 || x < 0 || y < 0 || x >= mode->width || y >= mode->height) return;
    StorePixel(x, y, colour);
    ScreenChanged();
}
uint32_t ExpandDac(int index);       // 0x00RRGGBB with 8-bit components

// --- Text in any mode (text.cpp) ---------------------------------------------------
int TextColumns();
int TextRows();
void DrawCell(int row, int column, uint8_t character, uint8_t foreground, uint8_t background);
void TeletypeOutput(uint8_t character);
void ClearTextScreen(uint8_t attribute);
void ScrollUp(uint8_t attribute);
void GraphicsLibraryReset();         // the library's colours and text position
// The record of the cells text was written to in a graphics mode (written_text.cpp):
// a cell drawn, the rows moved up by one, everything forgotten at a mode set.
void NoteWrittenCell(int row, int column, uint8_t character, uint8_t foreground, uint8_t background);
void ScrollWrittenText();
void ForgetWrittenText();

// --- Front end (platform.cpp) ------------------------------------------------------
FrontEnd* ActiveFrontEnd();          // opens the chosen front end on first use
void PresentIfOpen();
void CloseFrontEnd();
// 1 while the terminal front end draws the screen on the host terminal: the program's
// console bytes are then shown by the emulated screen only, and standard-error lines wait
// until the terminal is put back (FlushHeldStandardError, called by CloseFrontEnd).
int TerminalShowsScreen();
void FlushHeldStandardError();

// --- Keyboard, mouse, key script ---------------------------------------------------
void KeyboardReset();
void MouseDriverReset();
int MouseDriverPresent();
// 1 when an ESC waits anywhere in the buffer: the keys typed before it are dropped, and
// the ESC is left first, for the program's own key check to take; 0 when none waits.
int KeyboardEscWaiting();

// --- DOS ---------------------------------------------------------------------------
void DosFilesReset();
void DosMemoryReset();
void DosMiscReset();
void DosFindReset();
void OpenRequestReset();
void RecordConsoleBytes(const char* text, uint16_t length);
void ReserveStandardDescriptors();   // 0, 1 and 2 on /dev/null where they are closed
// The device fault that the critical-error routine is entered for: "read", "write" or
// "open", and the path the program knows the file by. Said on standard error when the
// routine ends the program.
void NoteDeviceFault(const char* operation, const char* path);
void RunTerminateCleanup();
[[noreturn]] void EndProgramOnCriticalError();

// Exit status of a program ended by its critical-error routine (DOS's "fail on INT 24").
constexpr int CriticalErrorExitStatus = 83;
