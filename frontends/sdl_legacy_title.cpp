// The window's legacy title property on X11, as Latin-1 or ASCII text.
#include "frontends/sdl_legacy_title.h"

#include <cstdint>
#include <vector>

#if DOSPC_WITH_SDL && DOSPC_WITH_X11
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

// Decodes the whole UTF-8 title before writing any of it, since one character without a Latin-1
// form changes how the others come out; SetLegacyWindowTitle stores the result in two window
// properties.
std::string LegacyTitleText(const char* utf8) {
    std::vector<uint32_t> codes;
    const unsigned char* text = reinterpret_cast<const unsigned char*>(utf8);
    while (*text != 0) {
        uint32_t code = *text;
        int more = code >= 0xF0 ? 3 : code >= 0xE0 ? 2 : code >= 0xC0 ? 1 : 0;
        // The lead byte keeps 5, 4 or 3 bits: for C3 A9, 0xC3 & 0x1F is 3, and 3 << 6 | 0x29 gives
        // 0xE9.
        if (more) code &= 0x3Fu >> more;
        else if (code >= 0x80) code = 0xFFFD;   // a byte out of place
        ++text;
        // The terminating zero ends this loop too, so a cut-off sequence is not read past its end.
        for (; more > 0 && (*text & 0xC0) == 0x80; --more, ++text) code = (code << 6) | (*text & 0x3Fu);
        if (more > 0) code = 0xFFFD;
        codes.push_back(code);
    }
    bool latin1 = true;
    for (uint32_t code : codes)
        if (code > 0xFF || (code >= 0x7F && code < 0xA0)) latin1 = false;
    std::string out;
    for (uint32_t code : codes) out += latin1 || code < 0x7F ? static_cast<char>(code) : '?';
    return out;
}

void SetLegacyWindowTitle(SDL_Window* window, const char* utf8) {
#if DOSPC_WITH_SDL && DOSPC_WITH_X11
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo needs the version filled in beforehand.
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    std::string text = LegacyTitleText(utf8);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.c_str());
    int length = static_cast<int>(text.size());
    Display* display = info.info.x11.display;
    XChangeProperty(display, info.info.x11.window, XA_WM_NAME, XA_STRING, 8, PropModeReplace, bytes, length);
    XChangeProperty(display, info.info.x11.window, XA_WM_ICON_NAME, XA_STRING, 8, PropModeReplace, bytes, length);
    // Xlib buffers requests, so without a flush the new title could wait for later traffic.
    XFlush(display);
#else
    (void)window;
    (void)utf8;
#endif
}
