#pragma once
// The front ends that can show the emulated PC; PlatformStart chooses among them.
#include "platform/frontend.h"

FrontEnd* HeadlessFrontEnd();
FrontEnd* SdlFrontEnd();        // null when built without SDL2
// Why the window cannot start (its module or SDL 2 cannot be loaded), or null when it
// can; the first call loads the module.
const char* WindowModuleFailure();
FrontEnd* TerminalFrontEnd();
FrontEnd* WebFrontEnd();        // null outside the WebAssembly build
