// The browser front end: the emulated screen drawn on the page's canvas, the page's keys
// and mouse buttons fed to the emulated keyboard and mouse. The program's waits and the
// pacing of its busy loops hand control back to the browser (the web build unwinds the
// call stack there and resumes it later), so the page stays live while the program runs.
//
// The page (frontends/web/page.js) provides, on the module object:
//   showScreen(rgba, width, height, pixelAspect)  draws one picture of the screen
//   waitForInput(ms)   a promise settled by the next key or click, or after ms
//   yieldToPage()      a promise settled as soon as the browser has handled its events
//   onIdle()           the program waits for a key and the key script is used up
//   showTitle(text)    the title of what is shown ("porsche.gif - viewer")
// and calls the exported functions below for the user's input.
#include "frontends/frontends.h"

#ifdef __EMSCRIPTEN__

#include <emscripten.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "frontends/keys.h"
#include "frontends/keyscript.h"
#include "frontends/pointer.h"
#include "frontends/frontends.h"
#include "platform/testing.h"

// clang-format off
EM_JS(void, ShowOnPage, (const uint32_t* pixels, int width, int height, double pixelAspect), {
    Module.showScreen(HEAPU8.subarray(pixels, pixels + width * height * 4), width, height, pixelAspect);
});
EM_ASYNC_JS(void, WaitOnPage, (int milliseconds), { await Module.waitForInput(milliseconds); });
EM_ASYNC_JS(void, YieldToPage, (), { await Module.yieldToPage(); });
EM_JS(void, TellPageIdle, (), { Module.onIdle(); });
EM_JS(void, ShowTitleOnPage, (const char* title), { Module.showTitle(UTF8ToString(title)); });
// Once main has been resumed after a wait, its return no longer reaches the runtime's own
// exit. Its result is made the exit status at once: the runtime ends the run by itself
// after a wake from one of its own timers (the key script's wait:), with the status it
// holds; after a wake from the page's promises nothing ends it, so the turn after gives
// the status here.
EM_JS(void, ExitWhenMainReturns, (), {
    if (Module.mainWatched) return;
    Module.mainWatched = true;
    Asyncify.asyncPromiseHandlers = {
        resolve: (status) => {
            EXITSTATUS = status;
            Promise.resolve().then(() => {
                if (ABORT || runtimeExited) return;
                try {
                    exit(status);
                } catch (thrown) {
                    if (!(thrown instanceof ExitStatus)) throw thrown;   // how the runtime ends a run
                }
            });
        },
        reject: () => {},
    };
});
// clang-format on

namespace {

// The page is given a picture at most this often while the screen keeps changing, and
// the browser gets its turn at most this long after the last one.
constexpr double frameMs = 16;

struct WebPage {
    int open = 0;
    std::vector<uint32_t> pixels;   // bytes R, G, B, A in memory, as the canvas takes them
    uint32_t shownGeneration = 0;
    int shownOnce = 0;
    double lastYield = 0;           // emscripten_get_now() of the browser's last turn
    std::string title;              // the title the page was given last
};
WebPage page;

void Draw() {
    ScreenShape shape = CurrentScreenShape();
    if (shape.width <= 0 || shape.height <= 0) return;
    page.shownGeneration = ScreenGeneration();
    page.shownOnce = 1;
    page.pixels.resize(static_cast<size_t>(shape.width) * shape.height);
    RenderScreen(page.pixels.data());
    for (uint32_t& pixel : page.pixels)
        pixel = 0xFF000000u | (pixel & 0xFF) << 16 | (pixel & 0xFF00) | ((pixel >> 16) & 0xFF);
    ShowOnPage(page.pixels.data(), shape.width, shape.height, shape.pixelAspect);
    if (page.title != ScreenTitle()) {
        page.title = ScreenTitle();
        ShowTitleOnPage(page.title.c_str());
    }
}

int NeedsDrawing() { return !page.shownOnce || ScreenGeneration() != page.shownGeneration; }

// Called from the program's busy loops: the picture and the browser's turn, once a frame.
void TakeTurn() {
    double now = emscripten_get_now();
    if (now - page.lastYield < frameMs) return;
    if (NeedsDrawing()) Draw();
    YieldToPage();
    page.lastYield = emscripten_get_now();
}

int WebOpen() {
    page = WebPage{};
    page.open = 1;
    ExitWhenMainReturns();
    page.lastYield = emscripten_get_now();
    return 1;
}

void WebClose() {
    // The last picture stays on the page with the exit status; a new run starts afresh.
    if (page.open && NeedsDrawing()) Draw();
    page.open = 0;
}

void WebPresent() { TakeTurn(); }

void WebPoll() { TakeTurn(); }

// The key script goes first, one token a wait as headless; when it is used up (also by
// screenshots and waits at its end) the page's own keys and clicks take over. The page's
// wait is one promise, settled by the next input or the timeout.
void WebWait(int timeoutMs) {
    if (NeedsDrawing()) Draw();
    int delivered = 0;
    if (KeyScriptPending()) {
        YieldToPage();
        delivered = DeliverScriptToken();
        if (NeedsDrawing()) Draw();
    }
    if (!delivered) {
        TellPageIdle();
        WaitOnPage(timeoutMs < 0 ? 1000 : timeoutMs);
    }
    page.lastYield = emscripten_get_now();
    if (NeedsDrawing()) Draw();
}

FrontEnd webFrontEnd = {"web", WebOpen, WebClose, WebPresent, WebWait, WebPoll, 0};

// Text from the page (a key name, a file path): the page writes it here, NUL-terminated,
// before the call that reads it, so that no call needs the program's stack. The page
// asks its size (WebTextSize) and sends nothing longer.
char pageText[1024];

// The paths of files dropped on the page, gathered one a call until they go over together.
std::vector<std::string> droppedPaths;

void PushKey(uint16_t word) {
    if (word) KeyboardPush(word);   // a full buffer drops the key, as a PC's does
}

}  // namespace

FrontEnd* WebFrontEnd() { return &webFrontEnd; }

// --- Called by the page ----------------------------------------------------------------
// The shift state argument holds the BIOS bits: 1 right Shift, 2 left Shift, 4 Ctrl, 8 Alt.

extern "C" {

EMSCRIPTEN_KEEPALIVE char* WebText() { return pageText; }
EMSCRIPTEN_KEEPALIVE int WebTextSize() { return static_cast<int>(sizeof pageText); }

// Files dropped on the page while the program runs go to it as they do from a window:
// WebAddOpenPath adds the path in WebText, WebOpenPaths hands them over as one request
// (1), or lets them go (0) when the program takes none now, as before it ends.
EMSCRIPTEN_KEEPALIVE void WebAddOpenPath() {
    pageText[sizeof pageText - 1] = 0;
    droppedPaths.emplace_back(pageText);
}

EMSCRIPTEN_KEEPALIVE int WebOpenPaths() {
    std::vector<const char*> paths;
    for (const std::string& path : droppedPaths) paths.push_back(path.c_str());
    int taken = OpenRequestsAccepted() && !paths.empty();
    if (taken) RequestOpen(paths.data(), static_cast<int>(paths.size()));
    droppedPaths.clear();
    return taken;
}

// 1 while the program would take dropped files.
EMSCRIPTEN_KEEPALIVE int WebTakesDrops() { return OpenRequestsAccepted(); }

// The named key in WebText as the key script names it ("F6", "Home", "KP+").
EMSCRIPTEN_KEEPALIVE int WebKeyNamed(int shift, int numLock) {
    pageText[sizeof pageText - 1] = 0;
    PcKey key = PcKeyNamed(pageText);
    if (key == PcKey::None) return 0;
    PushKey(PcKeyWord(key, static_cast<uint8_t>(shift), numLock));
    return 1;
}

// A printable ASCII character: as typed, or with Ctrl or Alt the key's own character.
EMSCRIPTEN_KEEPALIVE int WebKeyCharacter(int character, int shift) {
    if (character < 0x20 || character > 0x7E) return 0;
    PushKey(CharKeyWord(static_cast<char>(character), static_cast<uint8_t>(shift)));
    return 1;
}

// The modifiers held now, as the keyboard BIOS reports them.
EMSCRIPTEN_KEEPALIVE void WebShiftState(int shift) { KeyboardSetShiftState(static_cast<uint8_t>(shift)); }

EMSCRIPTEN_KEEPALIVE void WebMousePress(int button) { MousePress(button); }

// The wheel, or a pinch, by whole notches: > 0 zooms in, < 0 out; the wheel about the
// pointer at (x, y) in emulated screen pixels, a pinch (x and y -1) as + and - do.
EMSCRIPTEN_KEEPALIVE void WebWheel(int notches, int x, int y) { PointerWheel(notches, x, y); }

// A drag with the left button or one finger, at (x, y) in emulated screen pixels:
// phase 0 begins it, 1 moves it, 2 ends it.
EMSCRIPTEN_KEEPALIVE void WebDrag(int phase, double x, double y) {
    if (phase == 0) PointerDragBegin(x, y);
    else if (phase == 1) PointerDragMove(x, y);
    else PointerDragEnd();
}

// The emulated screen as a PNG at the path in WebText; 1 when written.
EMSCRIPTEN_KEEPALIVE int WebSaveScreen() {
    pageText[sizeof pageText - 1] = 0;
    return WriteScreenshot(pageText);
}

}  // extern "C"

// --- The screenshot PNG ----------------------------------------------------------------
// The native build writes its screenshots with libpng; the web build has no libpng, so
// its PNGs are written here: RGB rows in stored (uncompressed) deflate blocks, and a
// pHYs chunk with the shape of one pixel on a 4:3 monitor.

namespace {

uint32_t crcTable[256];

void MakeCrcTable() {
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crcTable[n] = c;
    }
}

void PutBigEndian(std::string* out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>(value >> shift));
}

void PutChunk(std::string* out, const char* type, const std::string& data) {
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : body) crc = crcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    out->append(body);
    PutBigEndian(out, crc ^ 0xFFFFFFFFu);
}

}  // namespace

int WriteScreenshot(const char* path) {
    if (!crcTable[1]) MakeCrcTable();
    ScreenShape shape = CurrentScreenShape();
    std::vector<uint32_t> pixels(static_cast<size_t>(shape.width) * shape.height);
    RenderScreen(pixels.data());

    // The filtered image: each row is filter byte 0 and the row's RGB bytes.
    std::string raw;
    raw.reserve(pixels.size() * 3 + shape.height);
    for (int y = 0; y < shape.height; y++) {
        raw.push_back(0);
        for (int x = 0; x < shape.width; x++) {
            uint32_t pixel = pixels[static_cast<size_t>(y) * shape.width + x];
            raw.push_back(static_cast<char>(pixel >> 16));
            raw.push_back(static_cast<char>(pixel >> 8));
            raw.push_back(static_cast<char>(pixel));
        }
    }
    std::string zlib = "\x78\x01";
    for (size_t at = 0; at < raw.size(); at += 65535) {
        size_t length = raw.size() - at < 65535 ? raw.size() - at : 65535;
        zlib.push_back(at + length == raw.size() ? 1 : 0);   // the last block says so
        zlib.push_back(static_cast<char>(length));
        zlib.push_back(static_cast<char>(length >> 8));
        zlib.push_back(static_cast<char>(~length));
        zlib.push_back(static_cast<char>(~length >> 8));
        zlib.append(raw, at, length);
    }
    uint32_t a = 1, b = 0;
    for (unsigned char byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBigEndian(&zlib, b << 16 | a);

    std::string header;
    PutBigEndian(&header, static_cast<uint32_t>(shape.width));
    PutBigEndian(&header, static_cast<uint32_t>(shape.height));
    header.append("\x08\x02\x00\x00\x00", 5);   // 8 bits, RGB, deflate, filter method 0, no interlace
    // Pixels per unit: a pixel 1.2 times as tall as wide is 1200 across to 1000 down.
    std::string physical;
    PutBigEndian(&physical, static_cast<uint32_t>(shape.pixelAspect * 1000 + 0.5));
    PutBigEndian(&physical, 1000);
    physical.push_back(0);                        // the unit is unknown: only the aspect counts

    std::string png = "\x89PNG\r\n\x1a\n";
    PutChunk(&png, "IHDR", header);
    PutChunk(&png, "pHYs", physical);
    PutChunk(&png, "IDAT", zlib);
    PutChunk(&png, "IEND", "");
    FILE* file = fopen(path, "wb");
    if (!file) return 0;
    int written = fwrite(png.data(), 1, png.size(), file) == png.size();
    return fclose(file) == 0 && written;
}

#else

FrontEnd* WebFrontEnd() { return nullptr; }

#endif
