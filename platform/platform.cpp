// Start and end of the emulated PC: its settings, the choice of front end, the host
// signals, and the machine resets of the tests.
//
// Settings, read from the environment at start:
//   DOSPC_DISPLAY      headless | sdl | terminal. Default: sdl when DISPLAY or
//                      WAYLAND_DISPLAY is set and the window opens; else terminal when
//                      standard input and output are terminals; else headless. A chosen
//                      front end that cannot open falls back (sdl, terminal, headless)
//                      with one line on standard error. The front end opens at the
//                      first graphics mode, console output or key wait.
//   DOSPC_ADAPTER      vga (default: modes 6 13 14 16 17 18 19, 256 KB), ega (6 13 14 16,
//                      128 KB), ega-mono (15, 128 KB), mcga (6 17 19, 64 KB), cga (6,
//                      16 KB), hercules (8, 64 KB), mda (no graphics mode, 4 KB). The
//                      text mode 3 is always there.
//   DOSPC_VIDEO_KB     video memory in KB as the graphics library reports it.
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

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/machine.h"
#include "platform/testing.h"

Settings settings;

namespace {

struct FrontEndState {
    FrontEnd* chosen = nullptr;     // the first to try
    int explicitChoice = 0;         // DOSPC_DISPLAY named it
    FrontEnd* open = nullptr;
};
FrontEndState frontEnd;

std::map<std::string, std::string> testOverrides;

std::string Setting(const char* name) {
    auto overridden = testOverrides.find(name);
    if (overridden != testOverrides.end()) return overridden->second;
    const char* value = getenv((std::string("DOSPC_") + name).c_str());
    return value ? value : "";
}

void ReadSettings() {
    settings = Settings{};
    settings.display = Setting("DISPLAY");
    if (!Setting("ADAPTER").empty()) settings.adapter = Setting("ADAPTER");
    settings.videoKb = Setting("VIDEO_KB");
    settings.memoryKb = Setting("MEMORY_KB");
    if (!Setting("MOUSE").empty()) settings.mouse = Setting("MOUSE");
    if (!Setting("DOS_VERSION").empty()) settings.dosVersion = Setting("DOS_VERSION");
    settings.keys = Setting("KEYS");
    settings.fault = Setting("FAULT");
    settings.diskBytes = Setting("DISK_BYTES");
    settings.terminalGraphics = Setting("TERMINAL_GRAPHICS");
}

int HaveTerminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

void ChooseFrontEnd(const char* defaultDisplay) {
    frontEnd = FrontEndState{};
    const std::string display = settings.display.empty() && defaultDisplay ? defaultDisplay : settings.display;
    if (display == "headless") frontEnd.chosen = HeadlessFrontEnd();
    else if (display == "sdl") frontEnd.chosen = SdlFrontEnd();
    else if (display == "terminal") frontEnd.chosen = TerminalFrontEnd();
    if (frontEnd.chosen) {
        frontEnd.explicitChoice = 1;
        return;
    }
    if (!display.empty()) fprintf(stderr, "DOSPC_DISPLAY=%s is not available here\n", display.c_str());
    if ((getenv("DISPLAY") || getenv("WAYLAND_DISPLAY")) && SdlFrontEnd()) frontEnd.chosen = SdlFrontEnd();
    else if (HaveTerminal() && TerminalFrontEnd()) frontEnd.chosen = TerminalFrontEnd();
    else frontEnd.chosen = HeadlessFrontEnd();
}

// The front end after `current` when it cannot open.
FrontEnd* FallBackFrom(FrontEnd* current) {
    if (current == SdlFrontEnd() && TerminalFrontEnd() && HaveTerminal()) return TerminalFrontEnd();
    return HeadlessFrontEnd();
}

void ResetEveryService() {
    VideoReset();
    KeyboardReset();
    MouseDriverReset();
    DosFilesReset();
    DosMemoryReset();
    DosMiscReset();
    KeyScriptReset();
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

FrontEnd* ActiveFrontEnd() {
    if (frontEnd.open) return frontEnd.open;
    if (!frontEnd.chosen) frontEnd.chosen = HeadlessFrontEnd();
    FrontEnd* candidate = frontEnd.chosen;
    while (!candidate->open()) {
        FrontEnd* next = FallBackFrom(candidate);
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

int TerminalShowsScreen() { return frontEnd.open != nullptr && frontEnd.open == TerminalFrontEnd(); }

void PlatformStart(int, char**, const char* defaultDisplay) {
    testOverrides.clear();
    ReadSettings();
    ResetEveryService();
    ChooseFrontEnd(defaultDisplay);
    InstallSignalHandlers();
}

void PlatformStop() {
    fflush(nullptr);
    CloseFrontEnd();
}

void PlatformResetForTest() {
    testOverrides.clear();
    CloseFrontEnd();
    ReadSettings();
    ResetEveryService();
    frontEnd = FrontEndState{};
    frontEnd.chosen = HeadlessFrontEnd();
}

void PlatformConfigureForTest(const char* name, const char* value) {
    testOverrides[name] = value;
    CloseFrontEnd();
    ReadSettings();
    ResetEveryService();
    frontEnd = FrontEndState{};
    frontEnd.chosen = HeadlessFrontEnd();
}
