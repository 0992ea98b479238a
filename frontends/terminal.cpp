// The terminal front end's session: the emulated screen drawn in the terminal the
// program runs in, and the terminal's keys and mouse fed to the emulated keyboard and
// mouse. Open finds out what the terminal can draw and the size of its cells: by default
// it asks the secondary device attributes (which show tmux and GNU screen), the cell
// size, the text area in pixels when the window size does not carry it, and then, where
// no multiplexer is in between, the kitty graphics query, and of a sixel terminal its
// colour registers and largest image; a primary device attributes request, which every
// terminal answers last, ends each round. Half blocks are drawn when nothing answers in
// time. A mode named by DOSPC_TERMINAL_GRAPHICS asks the sizes once and waits for them
// only before a first picture that cannot be fitted without them.
//
// The terminal is put into raw mode (Ctrl+C still interrupts), the alternate screen,
// SGR mouse reporting and a hidden cursor by open; close puts back the settings saved
// at open and is safe to call from a signal handler (write and tcsetattr only).
#include "frontends/terminal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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
    if (!terminal.cellAnswered && size.ws_xpixel >= size.ws_col && size.ws_ypixel >= size.ws_row) {
        terminal.cellWidth = CellFromPixels(size.ws_xpixel, size.ws_col);
        terminal.cellHeight = CellFromPixels(size.ws_ypixel, size.ws_row);
        terminal.cellShape = (double(size.ws_ypixel) / size.ws_row) / (double(size.ws_xpixel) / size.ws_col);
    }
    terminal.imageShown = 0;
    size_t cells = size_t(terminal.columns) * size_t(terminal.rows);
    terminal.shown.assign(cells, TerminalCell{});   // unknown: the next frame writes every cell
    terminal.wanted.assign(cells, TerminalCell{' ', 0, 0});
    terminal.hasDrawn = 0;
}

// A window's pixel size counts count cells of h pixels, and may add a border of up to 2
// pixels each side (xterm's) and spare pixels of less than a cell (a window sized by the
// pixel, as tiling window managers make them). The smallest h that can give `pixels` is
// taken, so that a picture reckoned with it stays inside its cells; it is the real one
// unless the cells are few and large.
int CellFromPixels(int pixels, int count) {
    const int border = 4;
    if (count <= 0 || pixels < count) return 0;
    int most = pixels / count;
    int least = (pixels - border) / (count + 1) + 1;
    return least < most ? least : most;
}

void RedrawPicture() {
    terminal.hasDrawn = 0;
    terminal.imageShown = 0;
}

// Reads input (keys typed meanwhile included) until the answers to the queries sent have
// come or their time is up. 1 when they came.
int AwaitAnswers() {
    while (terminal.attributeAnswers < terminal.answersWanted) {
        int64_t left = terminal.answersDeadlineMs - NowMs();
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

// --- Presenting ---------------------------------------------------------------------------

// A sixel terminal of fewer than 256 colour registers is set to 256 before its picture;
// close sets the number it had back.
void RaiseColourRegisters() {
    if (terminal.graphics != Graphics::Sixel || terminal.registersRaised) return;
    if (terminal.colourRegisters <= 0 || terminal.colourRegisters >= 256) return;
    WriteAll("\x1b[?1;3;256S", 11);
    snprintf(terminal.registersBack, sizeof terminal.registersBack, "\x1b[?1;3;%dS", terminal.colourRegisters);
    terminal.registersRaised = 1;
}

void DrawFrame() {
    uint32_t generation = ScreenGeneration();
    ScreenShape shape = CurrentScreenShape();
    // A picture needs the cell size: a forced mode's first one waits for the answers that
    // tell it, and without them takes cells of 8 x 16.
    if (terminal.graphics != Graphics::Blocks && !shape.textMode && terminal.cellWidth == 0) {
        AwaitAnswers();
        if (terminal.cellWidth == 0) {
            terminal.cellWidth = assumedCellWidth;
            terminal.cellHeight = assumedCellHeight;
        }
    }
    RaiseColourRegisters();
    if (!BuildFrame(shape)) {
        WriteAll(terminal.out.data(), terminal.out.size());   // the clearing of a picture
        AppendChangedCells();
    }
    WriteAll(terminal.out.data(), terminal.out.size());
    terminal.drawnGeneration = generation;
    terminal.hasDrawn = 1;
    terminal.lastFrameMs = NowMs();
}

// Draws when the picture changed; paced unless immediately is set: at most one frame an
// interval, and drawing that ends within an interval of the program's waking (a key's
// answer, a frame of an animation) is drawn once, when the program waits again.
void DrawIfChanged(int immediately) {
    if (terminalResized) {
        terminalResized = 0;
        ReadTerminalSize();
        // A terminal that gave its pixel size only as the text area's is asked again; the
        // answer redraws the picture at the new size.
        if (terminal.graphics != Graphics::Blocks && terminal.areaAnswered && !terminal.cellAnswered)
            WriteAll("\x1b[14t", 5);
        // So is the graphics limit of a terminal that told it, as it may follow the window.
        if (terminal.graphics == Graphics::Sixel && terminal.sixelMaxWidth > 0) WriteAll("\x1b[?2;1;0S", 10);
    }
    if (terminal.hasDrawn && terminal.drawnGeneration == ScreenGeneration()) return;
    if (!immediately && terminal.hasDrawn) {
        int64_t now = NowMs();
        if (now - terminal.lastFrameMs < frameIntervalMs || now - terminal.busySinceMs < frameIntervalMs) return;
    }
    DrawFrame();
}

}  // namespace tty

namespace {

using namespace tty;

// --- The front end ------------------------------------------------------------------------

// Writes the queries, ended by a primary device attributes request that every terminal
// answers last; the answers are read with the input, AwaitAnswers waits for them.
void SendQueries(const std::string& queries) {
    std::string out = queries + "\x1b[c";
    WriteAll(out.data(), out.size());
    terminal.answersWanted = terminal.attributeAnswers + 1;
    terminal.answersDeadlineMs = NowMs() + answerTimeoutMs;
}

int HasSetting(const char* name) {
    const char* value = getenv(name);
    return value != nullptr && value[0] != 0;
}

// Picks half blocks, sixel or kitty from DOSPC_TERMINAL_GRAPHICS or, by default, from
// what the terminal answers, and asks the cell size. Inside tmux or GNU screen only what
// they answer themselves is asked: both take the kitty query for a title or status line.
void ChooseGraphics() {
    std::string choice = TerminalGraphicsChoice();
    terminal.graphics = Graphics::Blocks;
    terminal.attributeAnswers = terminal.answersWanted = 0;
    terminal.offersSixel = terminal.kittyAnswered = 0;
    terminal.sixelMaxWidth = terminal.sixelMaxHeight = terminal.colourRegisters = 0;
    terminal.registersRaised = terminal.areaAnswered = terminal.takesWindowImages = 0;
    terminal.multiplexer = HasSetting("TMUX") || HasSetting("STY");
    std::string sizes = "\x1b[16t";                              // the cell in pixels
    if (terminal.cellWidth == 0) sizes += "\x1b[14t";            // the text area in pixels
    const std::string sixelAttributes = "\x1b[?1;1;0S\x1b[?2;1;0S";   // registers, graphics limit
    if (choice == "blocks") {   // the cell's shape for the half blocks, taken when it comes
        WriteAll(sizes.data(), sizes.size());
        return;
    }
    if (choice == "sixel" || choice == "kitty") {
        // A sixel terminal is asked who it is too: one that tells no graphics limit may be
        // known to take pictures as large as its window.
        terminal.graphics = choice == "sixel" ? Graphics::Sixel : Graphics::Kitty;
        SendQueries(choice == "sixel" ? "\x1b[>c" + sizes + sixelAttributes : sizes);
        return;
    }
    SendQueries("\x1b[>c" + sizes);   // the secondary attributes show a multiplexer
    if (!AwaitAnswers()) return;
    std::string more;
    if (!terminal.multiplexer)   // the kitty query: a 1 x 1 image, tested only
        more += "\x1b_Gi=" + std::to_string(kittyQueryId) + ",s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
    if (terminal.offersSixel) more += sixelAttributes;
    if (!more.empty()) {
        SendQueries(more);
        AwaitAnswers();
    }
    if (terminal.kittyAnswered) terminal.graphics = Graphics::Kitty;
    else if (terminal.offersSixel) terminal.graphics = Graphics::Sixel;
    // Without the pixel size a picture cannot be fitted: half blocks.
    if (terminal.cellWidth == 0) terminal.graphics = Graphics::Blocks;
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
    terminal.cellWidth = terminal.cellHeight = terminal.cellAnswered = 0;
    terminal.cellShape = 0;
    ReadTerminalSize();
    terminal.isOpen = 1;
    // Alternate screen, hidden cursor, mouse button reports in the SGR form.
    static const char enter[] = "\x1b[?1049h\x1b[?25l\x1b[?1000h\x1b[?1006h\x1b[0m\x1b[2J";
    WriteAll(enter, sizeof enter - 1);
    ChooseGraphics();
    return 1;
}

// Reads and drops input until an answer to the primary device attributes has come, for
// at most the answers' time; for close, so only poll and read.
void DrainAnswers() {
    int64_t deadline = NowMs() + answerTimeoutMs;
    for (int64_t left = answerTimeoutMs; left > 0; left = deadline - NowMs()) {
        struct pollfd input {terminal.keys, POLLIN, 0};
        int ready = ::poll(&input, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || !(input.revents & POLLIN)) return;
        char bytes[256];
        ssize_t got = read(terminal.keys, bytes, sizeof bytes);
        if (got <= 0) return;
        if (memchr(bytes, 'c', size_t(got)) != nullptr) return;
    }
}

void TerminalClose() {
    if (!terminal.isOpen) return;
    terminal.isOpen = 0;
    static const char deleteImages[] = "\x1b_Ga=d,d=A,q=2\x1b\\";
    if (terminal.graphics == Graphics::Kitty) WriteAll(deleteImages, sizeof deleteImages - 1);
    if (terminal.registersRaised) {
        // Setting them is answered: that answer, and the attributes behind it, are read
        // here so that they do not reach the shell.
        WriteAll(terminal.registersBack, strlen(terminal.registersBack));
        WriteAll("\x1b[c", 3);
        DrainAnswers();
    }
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

// The terminal hung up: nothing more will come from it, so the program ends as a hang-up
// ends it, even where the kernel sent no SIGHUP (a terminal that is not the controlling
// one). A viewer left waiting for ever would be an orphan.
void EndOnHangUp() { raise(SIGHUP); }

void WaitForInput(int timeoutMs) {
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
            EndOnHangUp();
            return;
        }
        int before = terminal.inputLength;
        uint32_t bytes = terminal.bytesRead;
        ReadInput();
        if (ready > 0 && terminal.bytesRead == bytes && terminal.inputLength == before) {
            EndOnHangUp();   // readable but empty
            return;
        }
        if (!terminal.hasDrawn) DrawIfChanged(1);   // an answer that came late tells a new size
    }
}

void TerminalWait(int timeoutMs) {
    if (!terminal.isOpen) return;
    WaitForInput(timeoutMs);
    terminal.busySinceMs = NowMs();
}

FrontEnd terminalFrontEnd = {
    "terminal", TerminalOpen, TerminalClose, TerminalPresent, TerminalWait, TerminalPoll, 1,
};

}  // namespace

FrontEnd* TerminalFrontEnd() { return &terminalFrontEnd; }
