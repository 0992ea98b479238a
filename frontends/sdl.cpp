// The window front end: the emulated screen in an SDL2 window titled as the program
// asks, host keys and mouse buttons fed to the emulated keyboard and mouse (the wheel
// zooms and a left-button drag scrolls, pointer.cpp), and files dropped on the window
// handed to the program. It is built into the window module alone (window_module.h).
#include "frontends/window_module.h"

#if DOSPC_WINDOW_MODULE

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/bios.h"
#include "frontends/keys.h"
#include "frontends/pointer.h"
#include "frontends/sdl_legacy_title.h"

namespace {

// A PC keyboard's typematic defaults: the first repeat after 500 ms, then 10.9 a second.
constexpr uint32_t repeatDelayMs = 500;
constexpr uint32_t repeatIntervalMs = 92;
// Input is gathered at most this often when poll() is called in a tight loop.
constexpr uint32_t pollIntervalMs = 1;

struct SdlWindow {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* screen = nullptr;   // the emulated screen, one texel a pixel, streaming
    SDL_Texture* sharp = nullptr;    // the screen scaled up by whole factors, blended to the window
    int screenWidth = 0;
    int screenHeight = 0;
    int sharpWidth = 0;
    int sharpHeight = 0;
    int targetsWork = 0;             // the renderer draws into textures
    int vsync = -1;                  // as last set on the renderer
    int displaySynced = 0;           // the renderer can wait for the display's retrace
    std::vector<uint32_t> pixels;

    uint32_t shownGeneration = 0;
    int shownOnce = 0;               // something was presented since open
    int exposed = 1;                 // the window needs drawing whatever the generation
    uint32_t lastPresentTicks = 0;
    uint32_t busySinceTicks = 0;     // when the program last came back from waiting
    uint32_t frameMs = 16;           // the display's frame period
    uint32_t lastPollTicks = 0;
    uint32_t titleGeneration = 0;    // of the title the window shows
    std::vector<std::string> dropped;   // paths of a drop still coming in
    int dropping = 0;                // between the start and the end of a drop
    int dropsAccepted = 1;           // the window takes drops, as the program does
    int fullScreen = 0;
    int windowedWidth = 640;         // the window's size before full screen
    int windowedHeight = 480;
    int windowedX = 0, windowedY = 0;
    int grownForWidth = 0;           // the screen size the window was last fitted to
    int grownForHeight = 0;

    // Keyboard.
    int dropText = 0;                // the next text event belongs to a key already handled
    uint16_t lastMod = 0;            // modifiers of the latest key event
    SDL_Scancode heldKey = SDL_SCANCODE_UNKNOWN;
    uint32_t heldSince = 0;
    uint32_t lastRepeat = 0;
};

SdlWindow sdl;

void PushKey(uint16_t word) {
    if (!word) return;
    KeyboardPush(word);   // a full buffer drops the key, as a PC's does
}

// --- Keyboard -----------------------------------------------------------------------

struct NamedKey { SDL_Scancode scancode; PcKey key; };

const NamedKey namedKeys[] = {
    {SDL_SCANCODE_ESCAPE, PcKey::Esc},        {SDL_SCANCODE_RETURN, PcKey::Enter},
    {SDL_SCANCODE_RETURN2, PcKey::Enter},     {SDL_SCANCODE_TAB, PcKey::Tab},
    {SDL_SCANCODE_BACKSPACE, PcKey::Backspace}, {SDL_SCANCODE_SPACE, PcKey::Space},
    {SDL_SCANCODE_HOME, PcKey::Home},         {SDL_SCANCODE_END, PcKey::End},
    {SDL_SCANCODE_PAGEUP, PcKey::PgUp},       {SDL_SCANCODE_PAGEDOWN, PcKey::PgDn},
    {SDL_SCANCODE_UP, PcKey::Up},             {SDL_SCANCODE_DOWN, PcKey::Down},
    {SDL_SCANCODE_LEFT, PcKey::Left},         {SDL_SCANCODE_RIGHT, PcKey::Right},
    {SDL_SCANCODE_INSERT, PcKey::Ins},        {SDL_SCANCODE_DELETE, PcKey::Del},
    {SDL_SCANCODE_F1, PcKey::F1},   {SDL_SCANCODE_F2, PcKey::F2},   {SDL_SCANCODE_F3, PcKey::F3},
    {SDL_SCANCODE_F4, PcKey::F4},   {SDL_SCANCODE_F5, PcKey::F5},   {SDL_SCANCODE_F6, PcKey::F6},
    {SDL_SCANCODE_F7, PcKey::F7},   {SDL_SCANCODE_F8, PcKey::F8},   {SDL_SCANCODE_F9, PcKey::F9},
    {SDL_SCANCODE_F10, PcKey::F10}, {SDL_SCANCODE_F11, PcKey::F11}, {SDL_SCANCODE_F12, PcKey::F12},
    {SDL_SCANCODE_KP_0, PcKey::KP0}, {SDL_SCANCODE_KP_1, PcKey::KP1}, {SDL_SCANCODE_KP_2, PcKey::KP2},
    {SDL_SCANCODE_KP_3, PcKey::KP3}, {SDL_SCANCODE_KP_4, PcKey::KP4}, {SDL_SCANCODE_KP_5, PcKey::KP5},
    {SDL_SCANCODE_KP_6, PcKey::KP6}, {SDL_SCANCODE_KP_7, PcKey::KP7}, {SDL_SCANCODE_KP_8, PcKey::KP8},
    {SDL_SCANCODE_KP_9, PcKey::KP9},
    {SDL_SCANCODE_KP_PLUS, PcKey::KPPlus},     {SDL_SCANCODE_KP_MINUS, PcKey::KPMinus},
    {SDL_SCANCODE_KP_MULTIPLY, PcKey::KPStar}, {SDL_SCANCODE_KP_DIVIDE, PcKey::KPSlash},
    {SDL_SCANCODE_KP_PERIOD, PcKey::KPDot},    {SDL_SCANCODE_KP_DECIMAL, PcKey::KPDot},
    {SDL_SCANCODE_KP_ENTER, PcKey::KPEnter},
};

PcKey NamedKeyOf(SDL_Scancode scancode) {
    for (const NamedKey& named : namedKeys) {
        if (named.scancode == scancode) return named.key;
    }
    return PcKey::None;
}

// AltGr is not Alt: X11 reports it as the Mode key, Windows as left Ctrl with right Alt.
uint16_t WithoutAltGr(uint16_t mod) {
    if ((mod & KMOD_RALT) && (mod & KMOD_LCTRL)) mod &= ~(KMOD_RALT | KMOD_LCTRL);
    return mod & ~KMOD_MODE;
}

uint8_t ShiftStateOf(uint16_t mod) {
    mod = WithoutAltGr(mod);
    uint8_t state = 0;
    if (mod & KMOD_RSHIFT) state |= ShiftRight;
    if (mod & KMOD_LSHIFT) state |= ShiftLeft;
    if (mod & KMOD_CTRL) state |= ShiftCtrl;
    if (mod & KMOD_ALT) state |= ShiftAlt;
    return state;
}

// Full screen is asked of the window manager; where none runs, nobody acts on that and
// the window would keep its size while SDL draws for the whole screen. So the window is
// first placed over its screen and given the screen's size itself, and its place and
// size are put back afterwards, which a window manager's own full screen leaves as they were.
void ToggleFullScreen() {
    sdl.fullScreen = !sdl.fullScreen;
    if (sdl.fullScreen) {
        SDL_GetWindowSize(sdl.window, &sdl.windowedWidth, &sdl.windowedHeight);
        SDL_GetWindowPosition(sdl.window, &sdl.windowedX, &sdl.windowedY);
        SDL_Rect screen;
        if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(sdl.window), &screen) == 0) {
            SDL_SetWindowPosition(sdl.window, screen.x, screen.y);
            SDL_SetWindowSize(sdl.window, screen.w, screen.h);
        }
        SDL_SetWindowFullscreen(sdl.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(sdl.window, 0);
        // Asked again, so that SDL learns the window's size even where no window manager
        // acted on the full-screen request.
        SDL_SetWindowSize(sdl.window, sdl.windowedWidth, sdl.windowedHeight);
        SDL_SetWindowPosition(sdl.window, sdl.windowedX, sdl.windowedY);
    }
    sdl.exposed = 1;
}

// Print Screen: the emulated screen as the next free viewer-NNNN.png in the current directory.
void SaveScreenshot() {
    char name[32];
    int saved = SaveNumberedScreenshot(name, sizeof name);
    if (saved > 0) {
        fprintf(stderr, "Screen saved as %s\n", name);
    } else if (saved == 0) {
        fprintf(stderr, "Could not save the screen as %s: %s\n", name, strerror(errno));
    } else {
        fprintf(stderr, "Could not save the screen: viewer-0001.png to viewer-9999.png exist\n");
    }
}

// Held keys repeat no faster than a PC's typematic; the host's repeats in between are dropped.
int RepeatAllowed(const SDL_KeyboardEvent& key, uint32_t now) {
    if (!key.repeat || key.keysym.scancode != sdl.heldKey) {
        sdl.heldKey = key.keysym.scancode;
        sdl.heldSince = now;
        sdl.lastRepeat = now;
        return 1;
    }
    if (now - sdl.heldSince < repeatDelayMs || now - sdl.lastRepeat < repeatIntervalMs) return 0;
    sdl.lastRepeat = now;
    return 1;
}

void HandleKeyDown(const SDL_KeyboardEvent& key) {
    uint16_t mod = key.keysym.mod;
    sdl.lastMod = mod;
    sdl.dropText = 1;
    KeyboardSetShiftState(ShiftStateOf(mod));
    SDL_Scancode scancode = key.keysym.scancode;
    int alt = (WithoutAltGr(mod) & KMOD_ALT) != 0;

    // Keys of the front end itself never reach the program.
    if (scancode == SDL_SCANCODE_F11 ||
        (alt && (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER))) {
        if (!key.repeat) ToggleFullScreen();
        return;
    }
    if (scancode == SDL_SCANCODE_PRINTSCREEN) {
        if (!key.repeat) SaveScreenshot();
        return;
    }
    if (!RepeatAllowed(key, SDL_GetTicks())) return;

    uint8_t shift = ShiftStateOf(mod);
    PcKey named = NamedKeyOf(scancode);
    if (named != PcKey::None) {
        PushKey(PcKeyWord(named, shift, (mod & KMOD_NUM) != 0));
        return;
    }
    // Printable keys: their character comes with the text event, which follows, from
    // the host layout. With Ctrl or Alt there is no text; the key's own character is used.
    SDL_Keycode keycode = key.keysym.sym;
    if (shift & (ShiftCtrl | ShiftAlt)) {
        if (keycode >= 0x20 && keycode < 0x7F) {
            PushKey(CharKeyWord(static_cast<char>(keycode), shift));
        }
        return;
    }
    sdl.dropText = 0;
}

void HandleText(const char* text) {
    if (sdl.dropText || (ShiftStateOf(sdl.lastMod) & (ShiftCtrl | ShiftAlt))) {
        sdl.dropText = 0;
        return;
    }
    for (const char* c = text; *c; c++) {
        // Only ASCII has PC key words; other characters of the host layout are dropped.
        // The character already has the host's Shift in it ('/' is Shift+7 on some
        // layouts), so it is looked up as it is, the shift state aside.
        if (static_cast<unsigned char>(*c) >= 0x80) continue;
        PushKey(CharKeyWord(*c, 0));
    }
}

// --- Dropped files ------------------------------------------------------------------

// The paths of one drop go to the program together, when the drop is complete. A file
// dropped outside a begin and a complete (older video drivers) is a request of its own.
void HandOverDrop() {
    std::vector<const char*> paths;
    for (const std::string& path : sdl.dropped) paths.push_back(path.c_str());
    if (!paths.empty()) RequestOpen(paths.data(), static_cast<int>(paths.size()));
    sdl.dropped.clear();
}

// While the program takes no dropped files (it is about to end), the window refuses
// drops: with the drop events off, SDL withdraws the window's drag-and-drop awareness
// (XdndAware on X11), so a file manager shows the drop as not taken.
void FollowDropAcceptance() {
    int accepted = OpenRequestsAccepted();
    if (accepted == sdl.dropsAccepted) return;
    sdl.dropsAccepted = accepted;
    for (Uint32 type : {SDL_DROPFILE, SDL_DROPTEXT, SDL_DROPBEGIN, SDL_DROPCOMPLETE})
        SDL_EventState(type, accepted ? SDL_ENABLE : SDL_DISABLE);
    sdl.dropped.clear();
    sdl.dropping = 0;
}

void HandleDrop(const SDL_DropEvent& drop) {
    switch (drop.type) {
    case SDL_DROPBEGIN:
        sdl.dropped.clear();
        sdl.dropping = 1;
        break;
    case SDL_DROPFILE:
        if (drop.file) sdl.dropped.emplace_back(drop.file);
        if (!sdl.dropping) HandOverDrop();
        break;
    case SDL_DROPCOMPLETE:
        sdl.dropping = 0;
        HandOverDrop();
        break;
    default:
        break;
    }
    SDL_free(drop.file);
}

// --- Presentation -------------------------------------------------------------------

// The window's title follows the image the program shows.
void UpdateTitle() {
    if (sdl.titleGeneration == ScreenTitleGeneration()) return;
    sdl.titleGeneration = ScreenTitleGeneration();
    SDL_SetWindowTitle(sdl.window, ScreenTitle());
    SetLegacyWindowTitle(sdl.window, ScreenTitle());
}

void DestroyTextures() {
    if (sdl.sharp) SDL_DestroyTexture(sdl.sharp);
    if (sdl.screen) SDL_DestroyTexture(sdl.screen);
    sdl.sharp = nullptr;
    sdl.screen = nullptr;
    sdl.screenWidth = sdl.screenHeight = sdl.sharpWidth = sdl.sharpHeight = 0;
}

int MakeScreenTexture(int width, int height) {
    if (sdl.screen && sdl.screenWidth == width && sdl.screenHeight == height) return 1;
    DestroyTextures();
    sdl.screen = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                   width, height);
    if (!sdl.screen) return 0;
    SDL_SetTextureScaleMode(sdl.screen, SDL_ScaleModeNearest);
    sdl.screenWidth = width;
    sdl.screenHeight = height;
    sdl.pixels.assign(static_cast<size_t>(width) * height, 0);
    return 1;
}

// The intermediate picture: the screen enlarged by the whole factors that fit the
// destination, so the final linear step blends only a thin seam between pixels.
SDL_Texture* SharpTexture(int factorX, int factorY) {
    int width = sdl.screenWidth * factorX;
    int height = sdl.screenHeight * factorY;
    if (sdl.sharp && sdl.sharpWidth == width && sdl.sharpHeight == height) return sdl.sharp;
    if (sdl.sharp) SDL_DestroyTexture(sdl.sharp);
    sdl.sharp = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                  width, height);
    sdl.sharpWidth = sdl.sharpHeight = 0;
    if (!sdl.sharp) return nullptr;
    SDL_SetTextureScaleMode(sdl.sharp, SDL_ScaleModeLinear);
    sdl.sharpWidth = width;
    sdl.sharpHeight = height;
    return sdl.sharp;
}

// SDL's software renderer only imitates the retrace by sleeping, which would add a frame
// to every key's answer; its frames go to the display server at once instead.
void SetVsync(int on) {
    on = on && sdl.displaySynced;
    if (sdl.vsync == on) return;
    SDL_RenderSetVSync(sdl.renderer, on);
    sdl.vsync = on;
}

// The largest rectangle of the monitor's shape centred in the output: black bars fill the rest.
SDL_Rect Letterbox(int outputWidth, int outputHeight, const ScreenShape& shape) {
    double pictureWidth = shape.width;
    double pictureHeight = shape.height * (shape.pixelAspect > 0 ? shape.pixelAspect : 1.0);
    double scale = outputWidth / pictureWidth;
    if (pictureHeight * scale > outputHeight) scale = outputHeight / pictureHeight;
    SDL_Rect rect;
    rect.w = static_cast<int>(pictureWidth * scale + 0.5);
    rect.h = static_cast<int>(pictureHeight * scale + 0.5);
    if (rect.w < 1) rect.w = 1;
    if (rect.h < 1) rect.h = 1;
    rect.x = (outputWidth - rect.w) / 2;
    rect.y = (outputHeight - rect.h) / 2;
    return rect;
}

// The room a window may take on the desktop: nine tenths of its usable part.
void DesktopRoom(int display, int* roomX, int* roomY) {
    SDL_Rect usable{0, 0, 1024, 768};
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) SDL_GetDisplayBounds(display, &usable);
    *roomX = usable.w * 9 / 10;
    *roomY = usable.h * 9 / 10;
}

// A mode whose picture is larger than the window (the Super VGA's): the window grows to
// show it at one pixel a pixel, in the picture's shape, as far as the desktop has room.
// It never shrinks, and a window in full screen stays as it is.
void GrowWindowForMode(const ScreenShape& shape) {
    if (sdl.fullScreen || shape.textMode) return;
    if (shape.width == sdl.grownForWidth && shape.height == sdl.grownForHeight) return;
    sdl.grownForWidth = shape.width;
    sdl.grownForHeight = shape.height;
    double pictureWidth = shape.width;
    double pictureHeight = shape.height * (shape.pixelAspect > 0 ? shape.pixelAspect : 1.0);
    int width = 0, height = 0;
    SDL_GetWindowSize(sdl.window, &width, &height);
    if (width >= pictureWidth && height >= pictureHeight) return;
    int roomX = 0, roomY = 0;
    DesktopRoom(SDL_GetWindowDisplayIndex(sdl.window), &roomX, &roomY);
    double scale = 1.0;
    if (pictureWidth * scale > roomX) scale = roomX / pictureWidth;
    if (pictureHeight * scale > roomY) scale = roomY / pictureHeight;
    int grownWidth = static_cast<int>(pictureWidth * scale + 0.5);
    int grownHeight = static_cast<int>(pictureHeight * scale + 0.5);
    if (grownWidth <= width && grownHeight <= height) return;
    SDL_SetWindowSize(sdl.window, grownWidth > width ? grownWidth : width, grownHeight > height ? grownHeight : height);
}

void Draw(int waitForVsync) {
    ScreenShape shape = CurrentScreenShape();
    if (shape.width <= 0 || shape.height <= 0) return;
    GrowWindowForMode(shape);
    // The window is shown with its first picture, not before.
    if (!sdl.shownOnce) {
        sdl.shownOnce = 1;
        SDL_ShowWindow(sdl.window);
    }
    sdl.shownGeneration = ScreenGeneration();
    sdl.exposed = 0;
    if (!MakeScreenTexture(shape.width, shape.height)) return;
    RenderScreen(sdl.pixels.data());
    SDL_UpdateTexture(sdl.screen, nullptr, sdl.pixels.data(), shape.width * 4);

    int outputWidth = 0, outputHeight = 0;
    SDL_GetRendererOutputSize(sdl.renderer, &outputWidth, &outputHeight);
    SDL_Rect dest = Letterbox(outputWidth, outputHeight, shape);
    SDL_Texture* picture = sdl.screen;
    if (sdl.targetsWork) {
        int factorX = dest.w / shape.width > 1 ? dest.w / shape.width : 1;
        int factorY = dest.h / shape.height > 1 ? dest.h / shape.height : 1;
        if (factorX == 1 && factorY == 1) {
            picture = sdl.screen;
        } else if (SDL_Texture* sharp = SharpTexture(factorX, factorY)) {
            SDL_SetRenderTarget(sdl.renderer, sharp);
            SDL_RenderCopy(sdl.renderer, sdl.screen, nullptr, nullptr);
            SDL_SetRenderTarget(sdl.renderer, nullptr);
            picture = sharp;
        }
    }
    SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
    SDL_RenderClear(sdl.renderer);
    SDL_RenderCopy(sdl.renderer, picture, nullptr, &dest);
    // While the program draws, a frame is shown without waiting for the display so that
    // drawing goes on; the picture it settles on waits for the vertical retrace.
    SetVsync(waitForVsync);
    SDL_RenderPresent(sdl.renderer);
    sdl.lastPresentTicks = SDL_GetTicks();
}

int NeedsDrawing() {
    return sdl.window && (sdl.exposed || !sdl.shownOnce || ScreenGeneration() != sdl.shownGeneration);
}

// At most one frame a display period while the screen keeps changing. Drawing that
// ends within a display period of the program's waking (a key's answer, a frame of an
// animation) is shown once, when the program waits again.
void DrawPaced() {
    if (!NeedsDrawing()) return;
    uint32_t now = SDL_GetTicks();
    if (now - sdl.lastPresentTicks < sdl.frameMs || now - sdl.busySinceTicks < sdl.frameMs) return;
    Draw(0);
}

// --- Events -------------------------------------------------------------------------

// A point of the window in emulated screen pixels, through the letterbox the picture fills.
void ScreenPointOf(int windowX, int windowY, double* x, double* y) {
    int width = 0, height = 0;
    SDL_GetWindowSize(sdl.window, &width, &height);
    ScreenShape shape = CurrentScreenShape();
    SDL_Rect picture = Letterbox(width > 0 ? width : 1, height > 0 ? height : 1, shape);
    *x = double(windowX - picture.x) * shape.width / picture.w;
    *y = double(windowY - picture.y) * shape.height / picture.h;
}

void HandleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
        HandleKeyDown(event.key);
        break;
    case SDL_KEYUP:
        sdl.lastMod = event.key.keysym.mod;
        if (event.key.keysym.scancode == sdl.heldKey) sdl.heldKey = SDL_SCANCODE_UNKNOWN;
        KeyboardSetShiftState(ShiftStateOf(event.key.keysym.mod));
        break;
    case SDL_TEXTINPUT:
        HandleText(event.text.text);
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_RIGHT) MousePress(1);
        if (event.button.button == SDL_BUTTON_LEFT) {
            MousePress(0);
            double x, y;
            ScreenPointOf(event.button.x, event.button.y, &x, &y);
            PointerDragBegin(x, y);
        }
        break;
    case SDL_MOUSEMOTION:
        if (event.motion.state & SDL_BUTTON_LMASK) {
            double x, y;
            ScreenPointOf(event.motion.x, event.motion.y, &x, &y);
            PointerDragMove(x, y);
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT) PointerDragEnd();
        break;
    case SDL_MOUSEWHEEL: {
        // Over the picture the wheel zooms about the pointer.
        int windowX = 0, windowY = 0;
        SDL_GetMouseState(&windowX, &windowY);
        double x, y;
        ScreenPointOf(windowX, windowY, &x, &y);
        ScreenShape shape = CurrentScreenShape();
        if (shape.textMode || x >= shape.width || y >= shape.height) x = y = -1;
        PointerWheel(event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y, x, y);
        break;
    }
    case SDL_QUIT:
        // The window's close button quits the way the program is used to.
        PushKey(PcKeyWord(PcKey::Esc, 0, 0));
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
            sdl.exposed = 1;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            KeyboardSetShiftState(ShiftStateOf(SDL_GetModState()));
            sdl.heldKey = SDL_SCANCODE_UNKNOWN;
            break;
        default:
            break;
        }
        break;
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPCOMPLETE:
        HandleDrop(event.drop);
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        DestroyTextures();
        sdl.exposed = 1;
        break;
    default:
        break;
    }
}

// Handles the events already taken from the host, without asking it for more.
void HandleQueuedEvents() {
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) HandleEvent(event);
}

// --- The front end --------------------------------------------------------------------

void SdlClose();

// The window starts at the largest whole multiple of 640 x 480 that leaves room on the
// desktop, and may be resized up to the desktop's size.
void InitialWindowSize(int* width, int* height) {
    int roomX = 0, roomY = 0;
    DesktopRoom(0, &roomX, &roomY);
    int factor = 1;
    while (640 * (factor + 1) <= roomX && 480 * (factor + 1) <= roomY) factor++;
    *width = 640 * factor;
    *height = 480 * factor;
    if (*width > roomX || *height > roomY) {
        *width = roomX < roomY * 4 / 3 ? roomX : roomY * 4 / 3;
        *height = *width * 3 / 4;
    }
}

int SdlOpen() {
    if (sdl.window) return 1;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Without a GPU an OpenGL renderer is Mesa's software rasteriser: it takes some 80 ms
    // to start and draws no faster than SDL's own software renderer, which starts at once.
    if (!SDL_GetHint(SDL_HINT_RENDER_DRIVER) && access("/dev/dri", F_OK) != 0) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 0;

    int width = 640, height = 480;
    InitialWindowSize(&width, &height);
    sdl.titleGeneration = ScreenTitleGeneration();
    sdl.window = SDL_CreateWindow(ScreenTitle(), SDL_WINDOWPOS_CENTERED,
                                  SDL_WINDOWPOS_CENTERED, width, height,
                                  SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!sdl.window) {
        SdlClose();
        return 0;
    }
    SetLegacyWindowTitle(sdl.window, ScreenTitle());
    SDL_SetWindowMinimumSize(sdl.window, 160, 120);
    SDL_Rect desktop;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(sdl.window), &desktop) == 0) {
        SDL_SetWindowMaximumSize(sdl.window, desktop.w, desktop.h);
    }
    sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!sdl.renderer) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
    if (!sdl.renderer) {
        SdlClose();
        return 0;
    }
    SDL_RendererInfo info;
    sdl.displaySynced = SDL_GetRendererInfo(sdl.renderer, &info) == 0 && !(info.flags & SDL_RENDERER_SOFTWARE);
    sdl.vsync = -1;
    SetVsync(1);
    sdl.targetsWork = SDL_RenderTargetSupported(sdl.renderer);
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(sdl.window), &mode) == 0 &&
        mode.refresh_rate > 0) {
        sdl.frameMs = 1000 / mode.refresh_rate;
    }
    SDL_StartTextInput();
    sdl.exposed = 1;
    sdl.shownOnce = 0;
    KeyboardSetShiftState(ShiftStateOf(SDL_GetModState()));
    return 1;
}

void SdlClose() {
    DestroyTextures();
    if (sdl.renderer) SDL_DestroyRenderer(sdl.renderer);
    if (sdl.window) SDL_DestroyWindow(sdl.window);
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    sdl = SdlWindow{};
}

void SdlPresent() {
    if (!sdl.window) return;
    FollowDropAcceptance();
    UpdateTitle();
    DrawPaced();
}

void SdlPoll() {
    if (!sdl.window) return;
    uint32_t now = SDL_GetTicks();
    if (now - sdl.lastPollTicks < pollIntervalMs) return;
    sdl.lastPollTicks = now;
    FollowDropAcceptance();
    SDL_PumpEvents();
    HandleQueuedEvents();
    DrawPaced();
}

void SdlWait(int timeoutMs) {
    if (!sdl.window) return;
    // The program is idle: the picture it settled on is shown now, in step with the display.
    FollowDropAcceptance();
    UpdateTitle();
    if (NeedsDrawing()) Draw(1);
    // Events already waiting come back at once; else this blocks on the host's connection.
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, timeoutMs < 0 ? -1 : timeoutMs)) {
        HandleEvent(event);
        HandleQueuedEvents();
    }
    sdl.lastPollTicks = SDL_GetTicks();
    UpdateTitle();
    if (NeedsDrawing()) Draw(1);
    sdl.busySinceTicks = SDL_GetTicks();
}

FrontEnd sdlFrontEnd = {"sdl", SdlOpen, SdlClose, SdlPresent, SdlWait, SdlPoll, 0};

}  // namespace

FrontEnd* SdlWindowFrontEnd() { return &sdlFrontEnd; }

#endif
