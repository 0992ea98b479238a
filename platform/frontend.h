#pragma once
// The one interface between the emulated PC and the front ends that show it to a person
// (frontends/: headless, SDL window, terminal, web page): what the PC offers them, and
// what each front end provides. Front ends only present the screen and feed input.
#include <cstdint>

// --- The emulated screen, derived from video memory and the DAC -----------------
struct ScreenShape {
    int width;            // pixels of the picture (text mode: 80 x 8 by 25 x 16)
    int height;
    int textMode;         // 1 while the text screen is shown
    double pixelAspect;   // height of one pixel over its width on a 4:3 monitor (5:4 for
                          // 1280 x 1024, whose pixels are square)
};
ScreenShape CurrentScreenShape();
// Writes width x height pixels as 0x00RRGGBB (8-bit components, c6 -> (c << 2) | (c >> 4);
// a direct-colour mode's 5- and 6-bit fields widened the same way, its 8-bit ones as they are).
void RenderScreen(uint32_t* pixels);
// Raised by every change that can alter the picture (mode set, video memory, DAC, text).
uint32_t ScreenGeneration();

struct TextCell { uint8_t character; uint8_t attribute; };
// The 80 x 25 text screen (valid while textMode is 1).
const TextCell* TextScreen();
// The CP437 8 x 16 font: 16 bytes a glyph, MSB left.
const uint8_t* FontGlyph(uint8_t character);
// The colour of text attribute nibble n as 0x00RRGGBB.
uint32_t TextColour(int nibble);

// Text the program wrote in a graphics mode with the text services, as the adapter
// records it beside graphics memory: the mode's text grid, columns x rows cells of 8 x
// cellHeight pixels from the top left of the screen (all 0 in the text mode).
struct GraphicsTextGrid { int columns, rows, cellHeight; };
GraphicsTextGrid WrittenTextGrid();
struct WrittenCell {
    uint8_t written;       // 1 while the cell shows the character written there: graphics
                           // drawn over it since, or a mode set, clear it
    uint8_t character;     // CP437
    uint32_t foreground;   // 0x00RRGGBB as shown now
    uint32_t background;
};
// Fills columns x rows cells of the grid, rows top first.
void ReadWrittenText(WrittenCell* cells);

// The title a window shows: the program's name, after the file name of its first
// argument when it has one ("porsche.gif - viewer", "standard input - viewer" for "-").
// The program may name what it shows instead (DosSetTitle: "porsche.gif (3 of 12)
// - viewer"). Valid UTF-8 without control or bidirectional-text characters: names are
// quoted as messages quote them.
const char* ScreenTitle();
// Raised each time the title changes.
uint32_t ScreenTitleGeneration();

// Print Screen: the screen as a PNG named viewer-NNNN.png in the current directory, the
// first number whose name is free, created new: never through a link, never over a file.
// 1 when saved, 0 when it could not be written (errno says why), -1 when every name from
// 0001 to 9999 is taken. name (size bytes) holds the file's name.
int SaveNumberedScreenshot(char* name, int size);

// --- Input -------------------------------------------------------------------------
// Puts a BIOS key word into the 15-key buffer; 0 when the buffer is full (dropped).
int KeyboardPush(uint16_t word);
void KeyboardSetShiftState(uint8_t state);
void MousePress(int button);   // 0 left, 1 right: counted until the driver is asked
// The wheel turned by notches (positive away from the user) with the pointer at x, y in
// the emulated screen's pixels, counted until the driver is asked; 0 when there is no
// mouse driver to take it.
int MouseWheel(int notches, int x, int y);
// Files or folders dropped on the window, handed to the program as one request that it
// takes while idle; a request it has not taken yet is replaced. Empty paths are left out.
void RequestOpen(const char* const* paths, int count);
// 1 while the program takes such requests; while it does not (it is about to end), a
// front end refuses drops, and a request handed over anyway is let go.
int OpenRequestsAccepted();

// --- Front ends ------------------------------------------------------------------------
struct FrontEnd {
    const char* name;
    int (*open)();               // at the first mode set or console output; 0 when it cannot
    void (*close)();             // at exit; also on a fatal signal, so keep it short
    void (*present)();           // the screen may have changed; the front end paces itself
    void (*wait)(int timeoutMs); // idle: block for input or the timeout, feeding the keyboard
    void (*poll)();              // gather waiting input without blocking
    // 1 when it draws on the host terminal: the program's console bytes then show on the
    // emulated screen only, and standard-error lines wait until it closes.
    int drawsOnTerminal;
};

// --- Starting and resetting the PC (the front ends' PlatformStart and test resets) -----
// Names the screen, reads the DOSPC_* settings, resets every service and takes the host
// signals; no front end is open yet.
void StartMachine(int argc, char** argv);
// Every service back to its start state, with the settings read again (tests); the
// second form first replaces one setting (a DOSPC_* name without the prefix).
void RestartMachine();
void ReconfigureMachine(const char* name, const char* value);
// The front end to open at the first mode set, console output or key wait, and which to
// try when one cannot open (it says so on standard error). Closes one that is open.
void UseFrontEnd(FrontEnd* first, FrontEnd* (*fallBack)(FrontEnd* current));

// --- Settings the front ends read ------------------------------------------------------
// DOSPC_DISPLAY: "", "headless", "sdl", "terminal", "web".
const char* DisplaySetting();
// DOSPC_TERMINAL_GRAPHICS: how the terminal front end draws graphics modes ("sixel",
// "kitty", "blocks"; "" or "auto" asks the terminal).
const char* TerminalGraphicsChoice();
// DOSPC_KEYS: the headless front end's key script.
const char* KeyScriptSetting();
// Ends the program at start, before anything is shown, with status 1 and one line on
// standard error: "viewer: DOSPC_NAME=VALUE: REASON", the name and the value quoted as
// messages quote file names. For a setting that the front ends read themselves.
[[noreturn]] void RefuseSetting(const char* name, const char* value, const char* reason);
