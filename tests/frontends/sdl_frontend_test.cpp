// The window front end's input: host key events, as SDL delivers them for various
// layouts, become the BIOS words and shift state of a PC keyboard. The events are made
// here and pushed into SDL's queue; the window lives on SDL's dummy video driver, so no
// display is needed.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/graph.h"
#include "frontends/frontends.h"
#include "platform/testing.h"

namespace {

class SdlInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        frontEnd = SdlFrontEnd();
        ASSERT_NE(frontEnd, nullptr);
        opened = frontEnd->open();
    }
    static void TearDownTestSuite() {
        if (opened) frontEnd->close();
    }
    void SetUp() override {
        ASSERT_TRUE(opened) << SDL_GetError();
        PlatformResetForTest();
        Handle();   // whatever an earlier test left
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    static void Key(SDL_Scancode scancode, SDL_Keycode keycode, uint16_t mod, int down = 1, int repeat = 0) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = static_cast<Uint8>(repeat);
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = keycode;
        event.key.keysym.mod = mod;
        SDL_PushEvent(&event);
    }
    static void Text(const char* text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        strncpy(event.text.text, text, sizeof event.text.text - 1);
        SDL_PushEvent(&event);
    }
    static void Button(int button) {
        SDL_Event event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.button = static_cast<Uint8>(button);
        event.button.state = SDL_PRESSED;
        event.button.clicks = 1;
        SDL_PushEvent(&event);
    }
    // A drop event; SDL hands the path over in memory the front end frees.
    static void Drop(Uint32 type, const char* file) {
        SDL_Event event{};
        event.type = type;
        event.drop.file = file ? SDL_strdup(file) : nullptr;
        event.drop.windowID = 1;
        if (SDL_PushEvent(&event) != 1) SDL_free(event.drop.file);   // the event is turned off
    }
    // Lets the front end take the queued events (a wait that does not block).
    static void Handle() { frontEnd->wait(0); }
    // Every word in the BIOS buffer, oldest first.
    static std::vector<uint16_t> TakeWords() {
        Handle();
        std::vector<uint16_t> words;
        uint16_t word = 0;
        while (KeyPeek(&word)) words.push_back(KeyRead());
        return words;
    }

    static FrontEnd* frontEnd;
    static int opened;
};

FrontEnd* SdlInput::frontEnd = nullptr;
int SdlInput::opened = 0;

using Words = std::vector<uint16_t>;

// One key as the host reports it: the key down, the text that follows it (if any).
struct KeyCase {
    const char* what;
    SDL_Scancode scancode;
    SDL_Keycode keycode;
    uint16_t mod;
    const char* text;
    Words want;
};

TEST_F(SdlInput, HostKeysGiveThePcWords) {
    const KeyCase cases[] = {
        {"Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, nullptr, {0x011B}},
        {"Right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0, nullptr, {0x4D00}},
        {"Ctrl+Left", SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_LCTRL, nullptr, {0x7300}},
        {"Shift+Tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_RSHIFT, nullptr, {0x0F00}},
        {"F2", SDL_SCANCODE_F2, SDLK_F2, 0, nullptr, {0x3C00}},
        {"Shift+F7", SDL_SCANCODE_F7, SDLK_F7, KMOD_LSHIFT, nullptr, {0x5A00}},
        {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, 0, nullptr, {0x1C0D}},
        {"Space and its text", SDL_SCANCODE_SPACE, SDLK_SPACE, 0, " ", {0x3920}},
        // The keypad: navigation without Num Lock, digits with it; the digit's text is not a second key.
        {"KP8 without Num Lock", SDL_SCANCODE_KP_8, SDLK_KP_8, 0, nullptr, {0x4800}},
        {"KP8 with Num Lock", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, "8", {0x4838}},
        {"KP3 with Num Lock and Shift", SDL_SCANCODE_KP_3, SDLK_KP_3, KMOD_NUM | KMOD_LSHIFT, nullptr, {0x5100}},
        {"KP+", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, 0, "+", {0x4E2B}},
        {"KP-", SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, KMOD_NUM, "-", {0x4A2D}},
        // Printable keys take their character from the host layout.
        {"US Shift+= types +", SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_LSHIFT, "+", {0x0D2B}},
        {"German + key", SDL_SCANCODE_RIGHTBRACKET, SDLK_PLUS, 0, "+", {0x0D2B}},
        {"German Shift+7 types /", SDL_SCANCODE_7, SDLK_7, KMOD_LSHIFT, "/", {0x352F}},
        {"French A key", SDL_SCANCODE_Q, SDLK_a, 0, "a", {0x1E61}},
        {"Caps Lock H", SDL_SCANCODE_H, SDLK_h, KMOD_CAPS, "H", {0x2348}},
        {"]", SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, 0, "]", {0x1B5D}},
        {"AltGr+Q types @", SDL_SCANCODE_Q, SDLK_q, KMOD_MODE, "@", {0x0340}},
        {"AltGr as Ctrl+right Alt", SDL_SCANCODE_E, SDLK_e, KMOD_LCTRL | KMOD_RALT, "\xe2\x82\xac", {}},
        {"non-ASCII text", SDL_SCANCODE_SEMICOLON, 0xF6, 0, "\xc3\xb6", {}},
        // Ctrl and Alt combinations come from the key, and any text with them is not a key.
        {"Ctrl+R", SDL_SCANCODE_R, SDLK_r, KMOD_LCTRL, nullptr, {0x1312}},
        {"Alt+R with text", SDL_SCANCODE_R, SDLK_r, KMOD_LALT, "r", {0x1300}},
        {"right Alt is Alt on US", SDL_SCANCODE_G, SDLK_g, KMOD_RALT, "g", {0x2200}},
        {"Alt+1", SDL_SCANCODE_1, SDLK_1, KMOD_LALT, nullptr, {0x7800}},
        // The front end's own keys never reach the program.
        {"F11", SDL_SCANCODE_F11, SDLK_F11, 0, nullptr, {}},
        {"Alt+Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, nullptr, {}},
    };
    for (const KeyCase& c : cases) {
        Key(c.scancode, c.keycode, c.mod);
        if (c.text) Text(c.text);
        Key(c.scancode, c.keycode, c.mod, 0);
        EXPECT_EQ(TakeWords(), c.want) << c.what;
    }
    // Both full-screen toggles happened: back to a window.
    EXPECT_EQ(SDL_GetWindowFlags(SDL_GetWindowFromID(1)) & SDL_WINDOW_FULLSCREEN, 0u);
}

TEST_F(SdlInput, ShiftStateFollowsTheModifiers) {
    struct { uint16_t mod; uint8_t want; } cases[] = {
        {KMOD_LSHIFT, ShiftLeft},
        {KMOD_RSHIFT, ShiftRight},
        {KMOD_LSHIFT | KMOD_RCTRL, ShiftLeft | ShiftCtrl},
        {KMOD_LALT, ShiftAlt},
        {KMOD_MODE, 0},
        {KMOD_LCTRL | KMOD_RALT, 0},
        {KMOD_NUM | KMOD_CAPS, 0},
    };
    for (const auto& c : cases) {
        Key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, c.mod);
        Handle();
        EXPECT_EQ(KeyShiftState(), c.want) << "mod " << c.mod;
        Key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 0, 0);
        Handle();
        EXPECT_EQ(KeyShiftState(), 0) << "released, mod " << c.mod;
    }
    EXPECT_EQ(TakeWords(), Words{});
}

TEST_F(SdlInput, HeldKeysRepeatAtThePcRate) {
    Key(SDL_SCANCODE_DOWN, SDLK_DOWN, 0);
    for (int i = 0; i < 10; i++) Key(SDL_SCANCODE_DOWN, SDLK_DOWN, 0, 1, 1);   // the host's fast repeats
    EXPECT_EQ(TakeWords(), Words{0x5000}) << "no repeat before half a second";
    SDL_Delay(520);
    Key(SDL_SCANCODE_DOWN, SDLK_DOWN, 0, 1, 1);
    Key(SDL_SCANCODE_DOWN, SDLK_DOWN, 0, 1, 1);
    EXPECT_EQ(TakeWords(), Words{0x5000}) << "then one a typematic period";
    SDL_Delay(100);
    Key(SDL_SCANCODE_DOWN, SDLK_DOWN, 0, 1, 1);
    EXPECT_EQ(TakeWords(), Words{0x5000});
    // A printable key's dropped repeats take their text with them.
    Key(SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_LSHIFT);
    Text("+");
    Key(SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_LSHIFT, 1, 1);
    Text("+");
    EXPECT_EQ(TakeWords(), Words{0x0D2B});
    Key(SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_LSHIFT, 0);
    Key(SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_LSHIFT);   // a new press is not a repeat
    Text("+");
    EXPECT_EQ(TakeWords(), Words{0x0D2B});
}

TEST_F(SdlInput, FullBufferDropsKeys) {
    for (int i = 0; i < 20; i++) {
        Key(SDL_SCANCODE_UP, SDLK_UP, 0);
        Key(SDL_SCANCODE_UP, SDLK_UP, 0, 0);
    }
    EXPECT_EQ(TakeWords(), Words(15, 0x4800));
}

TEST_F(SdlInput, MouseButtonsAndTheCloseButton) {
    ASSERT_EQ(MouseReset(), 0xFFFF);
    Button(SDL_BUTTON_RIGHT);
    Button(SDL_BUTTON_RIGHT);
    Button(SDL_BUTTON_LEFT);
    Button(SDL_BUTTON_MIDDLE);
    Handle();
    EXPECT_EQ(MouseButtonPresses(1), 2);
    EXPECT_EQ(MouseButtonPresses(0), 1);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_EQ(TakeWords(), Words{0x011B}) << "closing the window is ESC";
}

// The wheel zooms as + and - do; a left-button drag scrolls by the view steps with the
// picture following the hand; motion without the button does nothing.
TEST_F(SdlInput, WheelZoomsAndDraggingScrolls) {
    auto wheel = [](int y, Uint32 direction) {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.y = y;
        event.wheel.direction = direction;
        SDL_PushEvent(&event);
    };
    wheel(2, SDL_MOUSEWHEEL_NORMAL);
    wheel(-1, SDL_MOUSEWHEEL_NORMAL);
    wheel(1, SDL_MOUSEWHEEL_FLIPPED);
    EXPECT_EQ(TakeWords(), (Words{0x0D2B, 0x0D2B, 0x0C2D, 0x0C2D}));

    SDL_Window* window = SDL_GetWindowFromID(1);
    ASSERT_NE(window, nullptr);
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    auto button = [](Uint32 type, int x, int y) {
        SDL_Event event{};
        event.type = type;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
        SDL_PushEvent(&event);
    };
    auto motion = [](int x, int y, Uint32 state) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        event.motion.state = state;
        SDL_PushEvent(&event);
    };
    motion(width - 1, height - 1, 0);   // no button: nothing
    button(SDL_MOUSEBUTTONDOWN, 0, 0);
    motion(width / 2, 0, SDL_BUTTON_LMASK);
    motion(width - 1, 0, SDL_BUTTON_LMASK);
    Words across = TakeWords();
    ASSERT_GE(across.size(), 3u) << "a drag across the whole window is several steps";
    EXPECT_EQ(across, Words(across.size(), 0x4B00)) << "dragging right shows more of the left";
    motion(0, 0, SDL_BUTTON_LMASK);
    EXPECT_EQ(TakeWords(), Words(across.size(), 0x4D00)) << "and back again, as many steps right";
    motion(0, height - 1, SDL_BUTTON_LMASK);
    Words down = TakeWords();
    ASSERT_GE(down.size(), 3u);
    EXPECT_EQ(down, Words(down.size(), 0x4800)) << "dragging down shows more of the top";
    button(SDL_MOUSEBUTTONUP, 0, height - 1);
    motion(width - 1, 0, SDL_BUTTON_LMASK);   // a motion report after the release
    EXPECT_EQ(TakeWords(), Words{});
}

// Print Screen beside a planted dangling link and a file of someone else's: it writes
// through neither and takes the next free numbers.
TEST_F(SdlInput, PrintScreenSavesNumberedScreenshots) {
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sdl_frontend_XXXXXX";
    std::vector<char> dir(pattern.begin(), pattern.end());
    dir.push_back(0);
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    ASSERT_EQ(chdir(dir.data()), 0);
    ASSERT_EQ(symlink("planted.png", "viewer-0001.png"), 0);
    FILE* other = fopen("viewer-0002.png", "w");
    ASSERT_NE(other, nullptr);
    fputs("someone's", other);
    fclose(other);
    for (int i = 0; i < 2; i++) {
        Key(SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, 0);
        Key(SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, 0, 0);
    }
    EXPECT_EQ(TakeWords(), Words{}) << "Print Screen is not a key of the program";
    EXPECT_NE(access("planted.png", F_OK), 0) << "written through the dangling link";
    struct stat info;
    EXPECT_EQ(stat("viewer-0002.png", &info), 0);
    EXPECT_EQ(info.st_size, 9) << "the file that was there is untouched";
    EXPECT_EQ(access("viewer-0003.png", F_OK), 0);
    EXPECT_EQ(access("viewer-0004.png", F_OK), 0);
    EXPECT_NE(access("viewer-0005.png", F_OK), 0);
    for (const char* name : {"viewer-0001.png", "viewer-0002.png", "viewer-0003.png", "viewer-0004.png"})
        unlink(name);
    ASSERT_EQ(chdir(saved), 0);
    rmdir(dir.data());
}

// The paths of the request waiting for the program, taken.
std::vector<std::string> TakeRequest() {
    std::vector<std::string> paths;
    std::vector<char> buffer(DosOpenRequestSize() + 1);
    if (DosTakeOpenRequest(buffer.data(), static_cast<uint32_t>(buffer.size())) == 0) return paths;
    for (const char* path = buffer.data(); *path; path += strlen(path) + 1) paths.emplace_back(path);
    return paths;
}

TEST_F(SdlInput, DroppedFilesReachTheProgramAsOneRequest) {
    using Paths = std::vector<std::string>;
    Drop(SDL_DROPBEGIN, nullptr);
    Drop(SDL_DROPFILE, "/home/ann/pictures/a b.gif");
    Drop(SDL_DROPFILE, "/home/ann/pictures/holiday");
    Handle();
    EXPECT_EQ(DosOpenRequestSize(), 0u) << "nothing before the drop is complete";
    Drop(SDL_DROPTEXT, "some dragged text");
    Drop(SDL_DROPCOMPLETE, nullptr);
    Handle();
    EXPECT_EQ(TakeRequest(), (Paths{"/home/ann/pictures/a b.gif", "/home/ann/pictures/holiday"}));
    // A file dropped without the begin and the end around it is a request of its own.
    Drop(SDL_DROPFILE, "/tmp/one.pcx");
    Handle();
    EXPECT_EQ(TakeRequest(), (Paths{"/tmp/one.pcx"}));
    // Text alone is no request, and no drop is a key.
    Drop(SDL_DROPBEGIN, nullptr);
    Drop(SDL_DROPTEXT, "text");
    Drop(SDL_DROPCOMPLETE, nullptr);
    Handle();
    EXPECT_EQ(DosOpenRequestSize(), 0u);
    EXPECT_EQ(TakeWords(), Words{});
}

// While the program takes no dropped files (its load error's screen, before it ends),
// the window takes no drops; afterwards it does again.
TEST_F(SdlInput, DropsAreRefusedWhileTheProgramTakesNone) {
    using Paths = std::vector<std::string>;
    DosAcceptOpenRequests(0);
    Handle();
    EXPECT_EQ(SDL_EventState(SDL_DROPFILE, SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(SDL_EventState(SDL_DROPTEXT, SDL_QUERY), SDL_DISABLE) << "either keeps the window drag-and-drop aware";
    Drop(SDL_DROPBEGIN, nullptr);
    Drop(SDL_DROPFILE, "/tmp/lost.gif");
    Drop(SDL_DROPCOMPLETE, nullptr);
    Handle();
    EXPECT_EQ(DosOpenRequestSize(), 0u);
    DosAcceptOpenRequests(1);
    Handle();
    EXPECT_EQ(SDL_EventState(SDL_DROPFILE, SDL_QUERY), SDL_ENABLE);
    Drop(SDL_DROPFILE, "/tmp/taken.gif");
    Handle();
    EXPECT_EQ(TakeRequest(), (Paths{"/tmp/taken.gif"}));
}

TEST_F(SdlInput, TheWindowTitleFollowsWhatTheProgramShows) {
    SDL_Window* window = SDL_GetWindowFromID(1);
    ASSERT_NE(window, nullptr);
    DosSetTitle("porsche.gif (3 of 12)");
    frontEnd->present();
    EXPECT_STREQ(SDL_GetWindowTitle(window), ScreenTitle());
    EXPECT_EQ(std::string(SDL_GetWindowTitle(window)).rfind("porsche.gif (3 of 12) - ", 0), 0u);
    DosSetTitle("porsche.gif (4 of 12)");
    Handle();
    EXPECT_EQ(std::string(SDL_GetWindowTitle(window)).rfind("porsche.gif (4 of 12) - ", 0), 0u) << "also while idle";
    // Control and bidirectional-text characters reach the window manager as escapes.
    struct Case { const char* name; const char* shown; } cases[] = {
        {"evil\x1b]0;PWNED\x07.gif", "$'evil\\033]0;PWNED\\007.gif' - "},
        {"rtl\xe2\x80\xaegnp.gif", "$'rtl\\342\\200\\256gnp.gif' - "},
    };
    for (const Case& c : cases) {
        DosSetTitle(c.name);
        frontEnd->present();
        EXPECT_EQ(std::string(SDL_GetWindowTitle(window)).rfind(c.shown, 0), 0u) << SDL_GetWindowTitle(window);
    }
}

// The window shows the Super VGA's 101h and 118h pixel for pixel when it has room for
// them at one pixel a pixel: the renderer's output read back against the screen.
TEST_F(SdlInput, TheWindowShowsSuperVgaScreensPixelForPixel) {
    SDL_Window* window = SDL_GetWindowFromID(1);
    ASSERT_NE(window, nullptr);
    SDL_Renderer* renderer = SDL_GetRenderer(window);
    ASSERT_NE(renderer, nullptr);
    struct Case { int16_t mode; int width, height, bytesPerPixel; };
    for (Case c : {Case{0x101, 640, 480, 1}, Case{0x118, 1024, 768, 3}}) {
        SCOPED_TRACE(c.mode);
        PlatformConfigureForTest("ADAPTER", "svga");
        ASSERT_NE(_setvideomode(c.mode), 0);
        SDL_SetWindowSize(window, c.width, c.height);
        // Rows of every value a byte can take, different in each row.
        int widthField = c.width * 8 * c.bytesPerPixel;
        std::vector<uint8_t> row(4 + static_cast<size_t>(c.width * c.bytesPerPixel));
        row[0] = static_cast<uint8_t>(widthField);
        row[1] = static_cast<uint8_t>(widthField >> 8);
        row[2] = 1;
        for (int y = 0; y < c.height; y++) {
            for (size_t i = 4; i < row.size(); i++) row[i] = static_cast<uint8_t>(i * 7 + y * 13);
            _putimage(0, static_cast<int16_t>(y), row.data(), _GPSET);
        }
        Handle();
        int outputWidth = 0, outputHeight = 0;
        SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
        ASSERT_EQ(outputWidth, c.width);
        ASSERT_EQ(outputHeight, c.height);
        std::vector<uint32_t> shown(static_cast<size_t>(c.width) * c.height);
        ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB888, shown.data(), c.width * 4), 0)
            << SDL_GetError();
        std::vector<uint32_t> screen(shown.size());
        RenderScreen(screen.data());
        size_t wrong = 0;
        for (size_t i = 0; i < shown.size(); i++) wrong += (shown[i] & 0xFFFFFF) != screen[i];
        EXPECT_EQ(wrong, 0u) << "of " << shown.size() << " pixels";
    }
}

// 1280 x 1024 keeps square pixels: in a 4:3 window its 5:4 picture has bars left and right.
TEST_F(SdlInput, TheWindowShows1280x1024WithSquarePixels) {
    SDL_Window* window = SDL_GetWindowFromID(1);
    ASSERT_NE(window, nullptr);
    SDL_Renderer* renderer = SDL_GetRenderer(window);
    PlatformConfigureForTest("ADAPTER", "svga");
    ASSERT_NE(_setvideomode(0x11B), 0);
    SDL_SetWindowSize(window, 1024, 768);
    _setbkcolor(0x3F3F3F);   // white
    _clearscreen(_GCLEARSCREEN);
    Handle();
    std::vector<uint32_t> shown(1024 * 768);
    ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB888, shown.data(), 1024 * 4), 0);
    // The picture: 960 x 768 (768 x 5 / 4), centred.
    for (int y : {0, 384, 767}) {
        for (int x : {0, 31, 992, 1023}) EXPECT_EQ(shown[size_t(y) * 1024 + x] & 0xFFFFFF, 0u) << x << "," << y;
        for (int x : {32, 512, 991}) EXPECT_EQ(shown[size_t(y) * 1024 + x] & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;
    }
}

// A Super VGA mode larger than the window grows it to the mode's picture, as far as the
// desktop has room (the dummy driver's 1024 x 768: nine tenths of it), in the picture's
// shape: 4:3 for 1024 x 768, 5:4 with square pixels for 1280 x 1024. It never shrinks.
TEST_F(SdlInput, TheWindowGrowsToShowALargerMode) {
    SDL_Window* window = SDL_GetWindowFromID(1);
    ASSERT_NE(window, nullptr);
    struct Case { int16_t mode; int width, height; };
    for (Case c : {Case{0x118, 921, 691}, Case{0x11B, 864, 691}, Case{0x103, 800, 600}}) {
        SCOPED_TRACE(c.mode);
        SDL_SetWindowSize(window, 640, 480);
        PlatformConfigureForTest("ADAPTER", "svga");
        ASSERT_NE(_setvideomode(18), 0);
        Handle();
        ASSERT_NE(_setvideomode(c.mode), 0);
        Handle();
        int width = 0, height = 0;
        SDL_GetWindowSize(window, &width, &height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        ASSERT_NE(_setvideomode(18), 0);
        Handle();
        SDL_GetWindowSize(window, &width, &height);
        EXPECT_EQ(width, c.width) << "a smaller mode leaves the window";
        EXPECT_EQ(height, c.height);
    }
    // A VGA mode in a window that holds it: nothing changes.
    SDL_SetWindowSize(window, 640, 480);
    PlatformConfigureForTest("ADAPTER", "vga");
    ASSERT_NE(_setvideomode(19), 0);
    Handle();
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
}

}  // namespace
