// Inside the window module: the PC services the window calls, each passed on to the
// programs' own through the record they hand over when they open the module.
#include "frontends/window_module.h"

#if DOSPC_WINDOW_MODULE

namespace {

const WindowHost* host = nullptr;

}  // namespace

int KeyboardPush(uint16_t word) { return host->keyboardPush(word); }
void KeyboardSetShiftState(uint8_t state) { host->keyboardSetShiftState(state); }
void MousePress(int button) { host->mousePress(button); }
int MouseWheel(int notches, int x, int y) { return host->mouseWheel(notches, x, y); }
void RequestOpen(const char* const* paths, int count) { host->requestOpen(paths, count); }
int OpenRequestsAccepted() { return host->openRequestsAccepted(); }
const char* ScreenTitle() { return host->screenTitle(); }
uint32_t ScreenTitleGeneration() { return host->screenTitleGeneration(); }
ScreenShape CurrentScreenShape() { return host->currentScreenShape(); }
void RenderScreen(uint32_t* pixels) { host->renderScreen(pixels); }
uint32_t ScreenGeneration() { return host->screenGeneration(); }
int SaveNumberedScreenshot(char* name, int size) { return host->saveNumberedScreenshot(name, size); }

extern "C" __attribute__((visibility("default"))) FrontEnd* WindowModuleFrontEnd(const WindowHost* pc,
                                                                                  int version) {
    if (version != WindowModuleVersion || pc == nullptr) return nullptr;
    host = pc;
    return SdlWindowFrontEnd();
}

#endif
