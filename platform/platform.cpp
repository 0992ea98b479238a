// Start and end of the emulated PC: its settings, the front end it is shown on (chosen
// by the front ends, frontends/start.cpp), the title a window gives it, the host
// signals, and the machine resets.
//
// Settings, read from the environment at start; what each takes, and the line that
// refuses any other value, are in settings.cpp:
//   DOSPC_DISPLAY      headless | sdl | terminal | web (only in the browser build, set by
//                      its page). Default: sdl when DISPLAY or WAYLAND_DISPLAY is set
//                      and the window opens; else terminal when standard input and
//                      output are terminals; else headless. A chosen
//                      front end that cannot open falls back (sdl, terminal, headless)
//                      with one line on standard error. The front end opens at the
//                      first graphics mode, console output or key wait.
//   DOSPC_ADAPTER      vga (default: modes 6 13 14 16 17 18 19, 256 KB), ega (6 13 14 16,
//                      128 KB), ega-mono (15, 128 KB), mcga (6 17 19, 64 KB), cga (6,
//                      16 KB), hercules (8, 64 KB), mda (no graphics mode, 4 KB), svga
//                      (the VGA's modes and the VESA modes 100h to 11Bh that its
//                      memory holds, 4096 KB). The text mode 3 is always there.
//   DOSPC_VIDEO_KB     video memory in KB as the graphics library reports it; on the
//                      svga, the memory its modes must fit (512, 1024, 2048 or 4096).
//   DOSPC_MEMORY_KB    size of the DOS memory arena in KB, shared by DOS memory blocks and
//                      the C heap (FarMalloc). Default: just under 4 GB.
//   DOSPC_MOUSE        0: no mouse driver (vector 33h is 0). Default: present.
//   DOSPC_DOS_VERSION  the DOS version reported, "6.22" (default), "3.30", "3.1", ...
//                      Below 5.0 the true-version call is not supported.
//   DOSPC_KEYS         the headless front end's key script (see keyscript.cpp), e.g.
//                      "~Esc", "Right Right shot:out.png Esc", "Ctrl+Left Alt+r RightClick".
//   DOSPC_FAULT        device errors for tests: "read:N", "write:N", "open:N" (comma-
//                      separated for several): the Nth host read, write or open from start
//                      fails as a failing device does, which enters the critical-error
//                      handler.
//   DOSPC_DISK_BYTES   the disk holds N more bytes: writes beyond store fewer bytes, as on
//                      a full disk.
//   DOSPC_TERMINAL_GRAPHICS  sixel | kitty | blocks | auto (default): how the terminal
//                      front end draws graphics modes; auto asks the terminal.
//
// Exit statuses the platform gives: 83 when the critical-error handler answers
// "terminate" (DOS's "fail on INT 24" code); 128 + n on SIGINT, SIGTERM or SIGHUP
// (after the program's terminate cleanup); crash signals end with the signal itself
// once the display is put back.
#include "platform/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/testing.h"

namespace {

struct FrontEndState {
    FrontEnd* chosen = nullptr;                      // the first to try
    FrontEnd* (*fallBack)(FrontEnd*) = nullptr;      // the next when one cannot open
    FrontEnd* open = nullptr;
};
FrontEndState frontEnd;

// Until a front end is given: a PC with no display, whose key waits see ESC.
int OpenNoDisplay() { return 1; }
void NoDisplayNothing() {}
void NoDisplayWait(int) { KeyboardPush(0x011B); }
FrontEnd noDisplay = {"none", OpenNoDisplay, NoDisplayNothing, NoDisplayNothing, NoDisplayWait, NoDisplayNothing, 0};

std::string screenTitle;   // "" until PlatformStart names it
std::string programName;   // what follows the document's name in the title
uint32_t titleGeneration = 0;

// A file name as a title shows it, quoted as the messages that name files quote it: a
// name of printable characters as it is, any other as $'...' with its control bytes,
// stray bytes and bidirectional-text controls as octal escapes, so that nothing in it
// can act on a terminal's title or reorder the text around it. Very long names are cut
// in the middle.
std::string DisplayName(const char* name) {
    char quoted[1024];
    DosQuoteName(name, quoted, sizeof quoted);
    return quoted;
}

// The last part of a path, trailing slashes aside ("pics/" is "pics", "/" stays "/").
std::string LastPart(const char* path) {
    std::string part = path;
    while (part.size() > 1 && part.back() == '/') part.pop_back();
    size_t slash = part.find_last_of('/');
    if (slash != std::string::npos && part.size() > 1) part.erase(0, slash + 1);
    return part;
}

// The program's name, after the file its first argument names when there is one:
// "porsche.gif - viewer"; "-" alone is standard input. The program may rename it
// (DosSetTitle) once it knows what it shows.
void NameScreen(int argc, char** argv) {
    std::string program = argc > 0 && argv[0] && argv[0][0] ? LastPart(argv[0]) : program_invocation_short_name;
    programName = DisplayName(program.c_str());
    screenTitle = programName;
    titleGeneration++;
    if (argc < 2 || !argv[1] || !argv[1][0]) return;
    std::string document =
        strcmp(argv[1], "-") == 0 ? "standard input" : DisplayName(LastPart(argv[1]).c_str());
    screenTitle = document + " - " + programName;
}

void ResetEveryService() {
    ClockReset();
    VideoReset();
    KeyboardReset();
    MouseDriverReset();
    DosFilesReset();
    DosMemoryReset();
    DosMiscReset();
    DosFindReset();
    OpenRequestReset();
}

void EndOnSignal(int number) {
    RunTerminateCleanup();
    CloseFrontEnd();
    _exit(128 + number);
}

void CrashSignal(int number) {
    CloseFrontEnd();
    signal(number, SIG_DFL);
    raise(number);
}

void InstallSignalHandlers() {
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = EndOnSignal;
    for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
    action.sa_handler = CrashSignal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int number : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGQUIT}) sigaction(number, &action, nullptr);
}

}  // namespace

void UseFrontEnd(FrontEnd* first, FrontEnd* (*fallBack)(FrontEnd*)) {
    CloseFrontEnd();
    frontEnd = FrontEndState{};
    frontEnd.chosen = first;
    frontEnd.fallBack = fallBack;
}

FrontEnd* ActiveFrontEnd() {
    if (frontEnd.open) return frontEnd.open;
    if (!frontEnd.chosen) frontEnd.chosen = &noDisplay;
    FrontEnd* candidate = frontEnd.chosen;
    while (!candidate->open()) {
        FrontEnd* next = frontEnd.fallBack ? frontEnd.fallBack(candidate) : &noDisplay;
        fprintf(stderr, "%s display cannot open; using %s\n", candidate->name, next->name);
        candidate = next;
    }
    frontEnd.open = candidate;
    return candidate;
}

void PresentIfOpen() {
    if (frontEnd.open) frontEnd.open->present();
}

void CloseFrontEnd() {
    FrontEnd* open = frontEnd.open;
    frontEnd.open = nullptr;
    if (open) open->close();
    FlushHeldStandardError();
}

const char* TerminalGraphicsChoice() { return settings.terminalGraphics.c_str(); }

int TerminalShowsScreen() { return frontEnd.open != nullptr && frontEnd.open->drawsOnTerminal; }

const char* KeyScriptSetting() { return settings.keys.c_str(); }

const char* ScreenTitle() { return screenTitle.empty() ? program_invocation_short_name : screenTitle.c_str(); }

uint32_t ScreenTitleGeneration() { return titleGeneration; }

void DosSetTitle(const char* title) {
    std::string program = programName.empty() ? program_invocation_short_name : programName;
    std::string wanted = title[0] ? DisplayName(title) + " - " + program : program;
    if (wanted == screenTitle) return;
    screenTitle = wanted;
    titleGeneration++;
}

void StartMachine(int argc, char** argv) {
    NameScreen(argc, argv);
    CheckSettings(argc > 0 && argv[0] && argv[0][0] ? LastPart(argv[0]).c_str() : program_invocation_short_name);
    ForgetReplacedSettings();
    ReadSettings();
    ResetEveryService();
    InstallSignalHandlers();
}

const char* DisplaySetting() { return settings.display.c_str(); }

void PlatformStop() {
    fflush(nullptr);
    CloseFrontEnd();
}

void RestartMachine() {
    ForgetReplacedSettings();
    CloseFrontEnd();
    ReadSettings();
    ResetEveryService();
}

void ReconfigureMachine(const char* name, const char* value) {
    ReplaceSetting(name, value);
    CloseFrontEnd();
    ReadSettings();
    ResetEveryService();
}
