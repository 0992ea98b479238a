#pragma once
// The window front end is a module of its own (window.so), the one part of the programs
// that links SDL and X11: it is opened when a window is first wanted, so a run without
// one never maps those libraries. The programs hand it the PC services it calls.
#include <cstdint>

#include "platform/frontend.h"

// The services of platform/frontend.h the window calls, as the programs hold them.
struct WindowHost {
    int (*keyboardPush)(uint16_t word);
    void (*keyboardSetShiftState)(uint8_t state);
    void (*mousePress)(int button);
    int (*mouseWheel)(int notches, int x, int y);
    void (*requestOpen)(const char* const* paths, int count);
    int (*openRequestsAccepted)();
    const char* (*screenTitle)();
    uint32_t (*screenTitleGeneration)();
    ScreenShape (*currentScreenShape)();
    void (*renderScreen)(uint32_t* pixels);
    uint32_t (*screenGeneration)();
    int (*saveNumberedScreenshot)(char* name, int size);
};

// Raised whenever WindowHost or FrontEnd changes, so that a module of another build is
// refused rather than called through the wrong record.
constexpr int WindowModuleVersion = 1;

// The module's one entry: its front end, calling the PC through `host` (which outlives
// it); null when the module was built for another version.
#define WINDOW_MODULE_ENTRY "WindowModuleFrontEnd"
extern "C" FrontEnd* WindowModuleFrontEnd(const WindowHost* host, int version);

// Inside the module: the window itself (sdl.cpp).
FrontEnd* SdlWindowFrontEnd();
