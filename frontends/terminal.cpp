// The terminal front end's session: the emulated screen drawn in the terminal the
// program runs in, and the terminal's keys and mouse clicks fed to the emulated keyboard
// and mouse. Open finds out what the terminal can draw: the kitty graphics query and the
// primary device attributes (4 is sixel), unless DOSPC_TERMINAL_GRAPHICS names it, and
// the pixel size from the window size or, when its pixel fields are 0, from the answer
// to a text area size query. Half blocks are drawn when nothing answers in time.
//
// The terminal is put into raw mode (Ctrl+C still interrupts), the alternate screen,
// SGR mouse reporting and a hidden cursor by open; close puts back the settings saved
// at open and is safe to call from a signal handler (write and tcsetattr only).
#include "frontends/terminal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "frontends/frontends.h"

namespace tty {

TerminalState terminal;
volatile sig_atomic_t terminalResized = 0;

int64_t NowMs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void WriteAll(const char* data, size_t length) {
    while (length > 0) {
        ssize_t written = write(STDOUT_FILENO, data, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += written;
        length -= size_t(written);
    }
}

void OnWindowChange(int) { terminalResized = 1; }

void ReadTerminalSize() {
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        if (ioctl(terminal.keys, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
            size.ws_col = 80;
            size.ws_row = 24;
        }
    }
    terminal.columns = size.ws_col;
    terminal.rows = size.ws_row;
    // The pixel fields may count a border around the cells: whole cells are what counts.
    if (size.ws_xpixel >= size.ws_col && size.ws_ypixel >= size.ws_row) {
        terminal.cellWidth = size.ws_xpixel / size.ws_col;
        terminal.cellHeight = size.ws_ypixel / size.ws_row;
    }
    terminal.imageShown = 0;
    size_t cells = size_t(terminal.columns) * size_t(terminal.rows);
    terminal.shown.assign(cells, TerminalCell{});   // unknown: the next frame writes every cell
    terminal.wanted.assign(cells, TerminalCell{' ', 0, 0});
    terminal.hasDrawn = 0;
}

// --- Presenting ---------------------------------------------------------------------------

void DrawFrame() {
    uint32_t generation = ScreenGeneration();
    ScreenShape shape = CurrentScreenShape();
    if (!BuildFrame(shape)) {
        WriteAll(terminal.out.data(), terminal.out.size());   // the clearing of a picture
        AppendChangedCells();
    }
    WriteAll(terminal.out.data(), terminal.out.size());
    terminal.drawnGeneration = generation;
    terminal.hasDrawn = 1;
    terminal.lastFrameMs = NowMs();
}

// Draws when the picture changed; paced unless immediately is set.
void DrawIfChanged(int immediately) {
    if (terminalResized) {
        terminalResized = 0;
        ReadTerminalSize();
        // A terminal that gave its pixel size only as an answer is asked again; the
        // answer redraws the picture at the new size.
        if (terminal.graphics != Graphics::Blocks && terminal.areaAnswered) WriteAll("\x1b[14t", 5);
    }
    if (terminal.hasDrawn && terminal.drawnGeneration == ScreenGeneration()) return;
    if (!immediately && terminal.hasDrawn && NowMs() - terminal.lastFrameMs < frameIntervalMs) return;
    DrawFrame();
}

}  // namespace tty

namespace {

using namespace tty;

// --- The front end ------------------------------------------------------------------------

// Writes the queries, ended by a primary device attributes request that every terminal
// answers last, and reads input (keys typed meanwhile included) until that answer comes
// or the time is up. 1 when it came.
int AskTerminal(const std::string& queries) {
    int answers = terminal.attributeAnswers;
    std::string out = queries + "\x1b[c";
    WriteAll(out.data(), out.size());
    int64_t deadline = NowMs() + answerTimeoutMs;
    while (terminal.attributeAnswers == answers) {
        int64_t left = deadline - NowMs();
        if (left <= 0) return 0;
        struct pollfd input {terminal.keys, POLLIN, 0};
        int ready = ::poll(&input, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || !(input.revents & POLLIN)) return 0;
        uint32_t bytes = terminal.bytesRead;
        ReadInput();
        if (terminal.bytesRead == bytes) return 0;   // hung up
    }
    return 1;
}

// Picks half blocks, sixel or kitty from DOSPC_TERMINAL_GRAPHICS or, by default, from
// what the terminal answers: the kitty graphics query, the device attributes (4 is
// sixel) and, when the window size does not give it, the text area in pixels.
void ChooseGraphics() {
    std::string choice = TerminalGraphicsChoice();
    terminal.graphics = Graphics::Blocks;
    terminal.attributeAnswers = terminal.offersSixel = terminal.kittyAnswered = 0;
    terminal.sixelMaxWidth = terminal.sixelMaxHeight = terminal.colourRegisters = 0;
    terminal.registersRaised = terminal.areaAnswered = 0;
    if (choice == "blocks") return;
    std::string queries;
    if (choice != "sixel" && choice != "kitty")   // the kitty query: a 1 x 1 image, tested only
        queries += "\x1b_Gi=" + std::to_string(kittyQueryId) + ",s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
    if (terminal.cellWidth == 0) queries += "\x1b[14t";
    AskTerminal(queries);
    if (choice == "kitty" || (choice != "sixel" && terminal.kittyAnswered)) {
        terminal.graphics = Graphics::Kitty;
    } else if (choice == "sixel" || terminal.offersSixel) {
        terminal.graphics = Graphics::Sixel;
        // The colour registers and the largest image; at least 256 registers are wanted.
        AskTerminal("\x1b[?1;1;0S\x1b[?2;4;0S");
        if (terminal.colourRegisters > 0 && terminal.colourRegisters < 256) {
            WriteAll("\x1b[?1;3;256S", 11);
            terminal.registersRaised = 1;
        }
    }
    // Without the pixel size a picture cannot be fitted: half blocks, unless a mode was
    // forced, which takes cells of 8 x 16 pixels.
    if (terminal.cellWidth == 0 && terminal.graphics != Graphics::Blocks) {
        if (choice == "sixel" || choice == "kitty") {
            terminal.cellWidth = 8;
            terminal.cellHeight = 16;
        } else {
            terminal.graphics = Graphics::Blocks;
        }
    }
}

int TerminalOpen() {
    if (terminal.isOpen) return 1;
    if (!isatty(STDOUT_FILENO)) return 0;
    terminal.keys = STDIN_FILENO;
    if (!isatty(STDIN_FILENO)) {
        int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (tty < 0) return 0;
        terminal.keys = tty;
    }
    if (tcgetattr(terminal.keys, &terminal.saved) != 0) {
        if (terminal.keys != STDIN_FILENO) close(terminal.keys);
        terminal.keys = STDIN_FILENO;
        return 0;
    }
    std::string choice = TerminalGraphicsChoice();
    if (choice != "" && choice != "auto" && choice != "sixel" && choice != "kitty" && choice != "blocks")
        fprintf(stderr, "DOSPC_TERMINAL_GRAPHICS=%s is not sixel, kitty, blocks or auto; "
                "asking the terminal\n", choice.c_str());
    struct termios raw = terminal.saved;
    raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_cflag = (raw.c_cflag & ~tcflag_t(CSIZE | PARENB)) | CS8;
    raw.c_cc[VMIN] = 0;    // reads return at once with what is there
    raw.c_cc[VTIME] = 0;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;   // Ctrl+Z and Ctrl+\ are keys; Ctrl+C interrupts
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    if (tcsetattr(terminal.keys, TCSANOW, &raw) != 0) return 0;

    struct sigaction winch {};
    winch.sa_handler = OnWindowChange;
    sigemptyset(&winch.sa_mask);
    sigaction(SIGWINCH, &winch, &terminal.savedWinch);
    terminalResized = 0;
    terminal.inputLength = 0;
    ReadTerminalSize();
    terminal.isOpen = 1;
    // Alternate screen, hidden cursor, mouse button reports in the SGR form.
    static const char enter[] = "\x1b[?1049h\x1b[?25l\x1b[?1000h\x1b[?1006h\x1b[0m\x1b[2J";
    WriteAll(enter, sizeof enter - 1);
    ChooseGraphics();
    return 1;
}

void TerminalClose() {
    if (!terminal.isOpen) return;
    terminal.isOpen = 0;
    static const char deleteImages[] = "\x1b_Ga=d,d=A,q=2\x1b\\";
    static const char resetRegisters[] = "\x1b[?1;2;0S";
    if (terminal.graphics == Graphics::Kitty) WriteAll(deleteImages, sizeof deleteImages - 1);
    if (terminal.registersRaised) WriteAll(resetRegisters, sizeof resetRegisters - 1);
    static const char leave[] =
        "\x1b[?2026l\x1b[?1006l\x1b[?1000l\x1b[0m\x1b[2J\x1b[?25h\x1b[?1049l";
    WriteAll(leave, sizeof leave - 1);
    // Pending input (a mouse report, keys typed ahead) is dropped, not left for the shell.
    tcsetattr(terminal.keys, TCSAFLUSH, &terminal.saved);
    sigaction(SIGWINCH, &terminal.savedWinch, nullptr);
    if (terminal.keys != STDIN_FILENO) close(terminal.keys);
    terminal.keys = STDIN_FILENO;
}

void TerminalPresent() {
    if (!terminal.isOpen) return;
    DrawIfChanged(0);
}

void TerminalPoll() {
    if (!terminal.isOpen) return;
    ReadInput();
}

void TerminalWait(int timeoutMs) {
    if (!terminal.isOpen) return;
    ReadInput();
    DrawIfChanged(1);
    uint32_t events = terminal.events;
    int64_t deadline = timeoutMs < 0 ? -1 : NowMs() + timeoutMs;
    while (terminal.events == events) {
        int64_t now = NowMs();
        if (deadline >= 0 && now >= deadline) return;
        int64_t timeout = deadline < 0 ? -1 : deadline - now;
        if (terminal.inputLength > 0) {   // an incomplete sequence: wake when it times out
            int64_t left = terminal.inputSinceMs + escapeTimeoutMs - now;
            if (left < 0) left = 0;
            if (timeout < 0 || left < timeout) timeout = left;
        }
        struct pollfd input {terminal.keys, POLLIN, 0};
        int ready = ::poll(&input, 1, int(timeout));
        if (ready < 0 && errno == EINTR) {
            DrawIfChanged(1);   // a resize: draw for the new size and go on waiting
            continue;
        }
        if (ready > 0 && !(input.revents & POLLIN)) {
            // The terminal hung up: nothing more will come, so only let the time pass.
            if (timeout > 0) usleep(useconds_t(timeout) * 1000);
            return;
        }
        int before = terminal.inputLength;
        uint32_t bytes = terminal.bytesRead;
        ReadInput();
        if (ready > 0 && terminal.bytesRead == bytes && terminal.inputLength == before) {
            if (timeout > 0) usleep(useconds_t(timeout) * 1000);   // readable but empty: hung up
            return;
        }
    }
}

FrontEnd terminalFrontEnd = {
    "terminal", TerminalOpen, TerminalClose, TerminalPresent, TerminalWait, TerminalPoll, 1,
};

}  // namespace

FrontEnd* TerminalFrontEnd() { return &terminalFrontEnd; }
