// The window front end as the programs see it: the window module (window_module.h) is
// found beside the program or where it is installed, opened when the window first
// opens, and handed the PC's services; the window's calls then go to the module.
#include "frontends/frontends.h"

#if DOSPC_WITH_SDL

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "frontends/window_module.h"

namespace {

const WindowHost host = {
    KeyboardPush,         KeyboardSetShiftState, MousePress,         MouseWheel,
    RequestOpen,          OpenRequestsAccepted,  ScreenTitle,        ScreenTitleGeneration,
    CurrentScreenShape,   RenderScreen,          ScreenGeneration,   SaveNumberedScreenshot,
};

struct WindowModule {
    int tried = 0;
    FrontEnd* window = nullptr;   // the module's front end once it is loaded
    std::string failure;          // why it could not be loaded
};
WindowModule module;

// The folder of the running program, with its slash.
std::string ProgramFolder() {
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    std::string folder(path, static_cast<size_t>(length));
    return folder.substr(0, folder.rfind('/') + 1);
}

void Load() {
    module.tried = 1;
    // Installed, the module lies in the programs' library folder; in the build tree,
    // beside them.
    std::string folder = ProgramFolder();
    std::string installed = folder + VIEWER_WINDOW_MODULE;
    std::string path = installed;
    if (access(path.c_str(), F_OK) != 0) path = folder + "window.so";
    if (access(path.c_str(), F_OK) != 0) {
        module.failure = "the window's module " + installed + " is not installed";
        return;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = dlerror();
        module.failure = "the window's module cannot be loaded: " + std::string(error ? error : path.c_str());
        return;
    }
    using Entry = FrontEnd* (*)(const WindowHost*, int);
    Entry entry = reinterpret_cast<Entry>(dlsym(handle, WINDOW_MODULE_ENTRY));
    module.window = entry ? entry(&host, WindowModuleVersion) : nullptr;
    if (module.window == nullptr)
        module.failure = "the window's module " + path + " belongs to another build of the programs";
}

int OpenWindow() {
    if (!module.tried) Load();
    if (module.window == nullptr) {
        fprintf(stderr, "sdl display: %s\n", module.failure.c_str());
        return 0;
    }
    return module.window->open();
}

void CloseWindow() {
    if (module.window) module.window->close();
}
void PresentWindow() { module.window->present(); }
void WaitInWindow(int timeoutMs) { module.window->wait(timeoutMs); }
void PollWindow() { module.window->poll(); }

FrontEnd windowFrontEnd = {"sdl", OpenWindow, CloseWindow, PresentWindow, WaitInWindow, PollWindow, 0};

}  // namespace

FrontEnd* SdlFrontEnd() { return &windowFrontEnd; }

const char* WindowModuleFailure() {
    if (!module.tried) Load();
    return module.window ? nullptr : module.failure.c_str();
}

#else

FrontEnd* SdlFrontEnd() { return nullptr; }

const char* WindowModuleFailure() { return "the programs were built without SDL 2"; }

#endif
