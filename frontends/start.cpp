// Which front end shows the emulated PC: PlatformStart reads DOSPC_DISPLAY, looks at
// the host (a desktop session, a terminal) and hands the PC its first choice and the
// order to fall back in; the tests' machine resets put the headless front end in place.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "frontends/frontends.h"
#include "frontends/keyscript.h"
#include "platform/frontend.h"
#include "platform/platform.h"
#include "platform/testing.h"

namespace {

// A terminal to draw on and read keys from; with the image on standard input the keys
// come from the controlling terminal.
int HaveTerminal() {
    if (!isatty(STDOUT_FILENO)) return 0;
    if (isatty(STDIN_FILENO)) return 1;
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return 0;
    close(tty);
    return 1;
}

// The front end after `current` when it cannot open.
FrontEnd* FallBackFrom(FrontEnd* current) {
    if (current == SdlFrontEnd() && TerminalFrontEnd() && HaveTerminal()) return TerminalFrontEnd();
    return HeadlessFrontEnd();
}

FrontEnd* ChooseFrontEnd(const char* defaultDisplay) {
    const std::string setting = DisplaySetting();
    const std::string display = setting.empty() && defaultDisplay ? defaultDisplay : setting;
    FrontEnd* chosen = nullptr;
    if (display == "headless") chosen = HeadlessFrontEnd();
    else if (display == "sdl" && SdlFrontEnd()) {
        // A window asked for by name whose libraries are missing is refused at once.
        if (const char* failure = WindowModuleFailure()) RefuseSetting("DOSPC_DISPLAY", "sdl", failure);
        chosen = SdlFrontEnd();
    }
    else if (display == "terminal") chosen = TerminalFrontEnd();
    else if (display == "web") chosen = WebFrontEnd();
    if (chosen) return chosen;
    if (!display.empty()) fprintf(stderr, "DOSPC_DISPLAY=%s is not available here\n", display.c_str());
    if ((getenv("DISPLAY") || getenv("WAYLAND_DISPLAY")) && SdlFrontEnd()) return SdlFrontEnd();
    if (HaveTerminal() && TerminalFrontEnd()) return TerminalFrontEnd();
    return HeadlessFrontEnd();
}

}  // namespace

void PlatformStart(int argc, char** argv, const char* defaultDisplay) {
    StartMachine(argc, argv);
    KeyScriptReset();
    UseFrontEnd(ChooseFrontEnd(defaultDisplay), FallBackFrom);
}

void PlatformResetForTest() {
    RestartMachine();
    KeyScriptReset();
    UseFrontEnd(HeadlessFrontEnd(), FallBackFrom);
}

void PlatformConfigureForTest(const char* name, const char* value) {
    ReconfigureMachine(name, value);
    KeyScriptReset();
    UseFrontEnd(HeadlessFrontEnd(), FallBackFrom);
}
