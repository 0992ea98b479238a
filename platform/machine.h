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

// The record from the environment, a test's replacements taking the place of its values.
void ReadSettings();
void ReplaceSetting(const char* name, const char* value);   // a name without the prefix
void ForgetReplacedSettings();
// Every DOSPC_* variable of the environment is one of the settings with a value it takes;
// else the first that is not is refused (RefuseSetting), and the program ends. `program`
// starts the line.
void CheckSettings(const char* program);

// --- Video modes and the adapter ---------------------------------------------------
enum class AdapterKind : uint8_t { Vga, Ega, EgaMono, Mcga, Cga, Hercules, Mda, SuperVga };

struct ModeInfo {
    uint16_t mode;           // 100h and up: the Super VGA modes of the VESA BIOS
    int16_t width, height;   // pixels; the text mode gives its 640 x 400 picture
    int32_t colours;         // 32768, 65536 or 16777216 in the direct-colour modes
    int16_t bitsPerPixel;    // 1, 2, 4, 8, 15, 16 or 24; 4 for the text mode's attributes
    uint8_t planes;          // bit planes in video memory; 0 for the text mode and the packed modes
    int16_t bytesPerLine;    // of one plane, or of a row of packed pixels (mode 19: 320)
    int16_t textColumns, textRows;
    int16_t cellHeight;      // scan lines of one character cell
    uint8_t bytesPerPixel;   // packed modes: 1, 2 or 3; 0 for the planar and text modes
};
const ModeInfo* FindMode(int mode);    // null for a mode this PC does not know
inline int IsSuperVgaMode(const ModeInfo* mode) { return mode->mode >= 0x100; }
inline int IsDirectColour(const ModeInfo* mode) { return mode->bytesPerPixel >= 2; }
// Bytes of video memory the mode's picture takes.
inline int32_t ModeMemoryBytes(const ModeInfo* mode) {
    return int32_t{mode->bytesPerLine} * mode->height * (mode->planes == 0 ? 1 : mode->planes);
}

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
    struct Window { uint16_t position = 0; } window;   // the VESA window A: its 64 KB bank
    uint32_t generation = 0;
};
extern VideoAdapter video;

// The Super VGA's video memory, beyond the record: the packed modes' pixels in one run
// (bytesPerLine a row), the 16-colour modes' four planes SuperVgaPlaneBytes apart.
constexpr int32_t SuperVgaMemoryBytes = 4096 * 1024;
constexpr int32_t SuperVgaPlaneBytes = SuperVgaMemoryBytes / 4;
extern uint8_t superVgaMemory[SuperVgaMemoryBytes];
// Only the memory's first bytes can have been written since it was last cleared: the
// mode in force reaches them, and so did the writes through the window. A mode set
// clears those (vesa.cpp), and everything past them is 0 already.
void ClearSuperVgaMemory();
void NoteSuperVgaModeReach(const ModeInfo* mode);

// Plane p of the mode in force (the packed modes have plane 0 only).
inline uint8_t* PlaneBase(int p) {
    return IsSuperVgaMode(video.mode) ? superVgaMemory + p * SuperVgaPlaneBytes : video.planes[p];
}

void VideoReset();                   // adapter from the settings, start-up text mode
int AdapterKnowsMode(int mode);      // among the adapter's modes, whatever its memory
int AdapterAcceptsMode(int mode);    // known, and held by the memory
int32_t VideoMemoryBytes();          // the memory of a Super VGA (at most 4 MB)
int AdapterHasDac();
void SetMode(const ModeInfo* mode);  // clears memory, default colours and registers
void SetModeKeepingMemory(const ModeInfo* mode);
// The 64 KB window at A000h of a Super VGA mode (vesa.cpp).
uint8_t WindowRead(uint16_t offset);
void WindowWrite(uint16_t offset, uint8_t value);
void WindowCopy(uint16_t offset, const uint8_t* data, uint16_t count);
// Raises the generation: the front ends, called after changes, redraw from it.
inline void ScreenChanged() { video.generation++; }

// A pixel of a Super VGA mode: the colour index, or in the direct-colour modes the pixel
// value (0xRRGGBB, or the 15- or 16-bit word). (x, y) on the screen.
int SuperVgaPixel(int x, int y);
void StoreSuperVgaPixel(int x, int y, uint32_t value);

// The VGA's own modes (not the Super VGA's): -1 off the screen and in the text mode.
inline int GetVgaPixel(int x, int y) {
    const ModeInfo* mode = video.mode;
    if (mode->mode == 3 || x < 0 || y < 0 || x >= mode->width || y >= mode->height) return -1;
    if (mode->planes == 0) return video.planes[0][y * 320 + x];
    int offset = y * mode->bytesPerLine + (x >> 3);
    int bit = 7 - (x & 7);
    int value = 0;
    for (int p = 0; p < mode->planes; p++) value |= ((video.planes[p][offset] >> bit) & 1) << p;
    return value;
}

// (x, y) on the screen of one of the VGA's graphics modes, without a check.
inline void StoreVgaPixel(int x, int y, int colour) {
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

// Graphics modes; -1 off the screen (and in the text mode).
inline int GetPixel(int x, int y) {
    const ModeInfo* mode = video.mode;
    if (!IsSuperVgaMode(mode)) return GetVgaPixel(x, y);
    if (x < 0 || y < 0 || x >= mode->width || y >= mode->height) return -1;
    return SuperVgaPixel(x, y);
}

// The pixel on the screen, without a check: (x, y) on the screen of a graphics mode.
inline void StorePixel(int x, int y, int colour) {
    if (IsSuperVgaMode(video.mode)) StoreSuperVgaPixel(x, y, static_cast<uint32_t>(colour));
    else StoreVgaPixel(x, y, colour);
}

inline void PutPixel(int x, int y, int colour) {
    const ModeInfo* mode = video.mode;
    if (mode->mode == 3 || x < 0 || y < 0 || x >= mode->width || y >= mode->height) return;
    StorePixel(x, y, colour);
    ScreenChanged();
}
uint32_t ExpandDac(int index);       // 0x00RRGGBB with 8-bit components
// The pixel value that shows colour index `index`: the index itself where the mode has
// a palette; in a direct-colour mode the colour DAC register `index` holds, in the
// mode's pixel format (the library's pen and text colours are indices in every mode).
uint32_t PixelOfColourIndex(int index);
// A direct-colour pixel value as 0x00RRGGBB with 8-bit components, and back.
uint32_t DirectPixelColour(uint32_t value);
uint32_t DirectPixelOf(uint32_t rgb);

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
