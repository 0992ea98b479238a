#pragma once
// The front ends that can show the emulated PC; PlatformStart chooses among them.
#include "platform/frontend.h"

FrontEnd* HeadlessFrontEnd();
FrontEnd* SdlFrontEnd();        // null when built without SDL2
FrontEnd* TerminalFrontEnd();
FrontEnd* WebFrontEnd();        // null outside the WebAssembly build
