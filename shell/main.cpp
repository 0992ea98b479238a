// The viewer program: the emulated PC around RunViewer.
#include <cstring>

#include "platform/dos.h"
#include "platform/platform.h"
#include "shell/marks.h"
#include "shell/options.h"
#include "shell/viewer.h"

namespace {

// Takes the program from its command line to its exit status. ReadOptions chooses the path: help
// and version go to standard output, while a bad command line puts its complaint and the same
// usage text on standard error, and those three paths return without starting the platform.
// Otherwise PlatformStart, RunViewer and PlatformStop run in that order, and the marked names come
// last when they were asked for. The options travel in the shared viewerOptions, which ReadOptions
// fills before anything else runs.
const char usageText[] =
    "Usage: viewer [OPTION]... IMAGE [WORKDIR]\n"
    "       viewer [OPTION]... IMAGE|FOLDER...\n"
    "       viewer [OPTION]... -i FILE | --start-at FILE [IMAGE|FOLDER]...\n"
    "Options, in front of the images:\n"
    "  -r, --recursive        folders bring the files of their subfolders too (depth\n"
    "                         first, in natural order; hidden ones and links to\n"
    "                         folders left out)\n"
    "  -f, --fit              every image starts fitted to the screen, as / does\n"
    "  -s, --slideshow SECONDS\n"
    "                         show the images one after another, each for SECONDS\n"
    "                         (0.1 to 86400), from the last on to the first again\n"
    "  -b, --browse           a lone file stands for its folder, starting at the file\n"
    "  --start-at FILE        the list starts at FILE; alone, FILE's folder from FILE\n"
    "  -t, --thumbnails       open in the thumbnail index\n"
    "  -i, --files-from FILE  the names one a line from FILE (- standard input)\n"
    "  -0, --null             names read and printed end with NUL, not a line feed\n"
    "  -o, --print-marked     print the marked names on standard output at the end\n"
    "  --sort name|mtime|size the whole list by natural name, newest first or\n"
    "                         largest first (as ls -v, ls -t, ls -S)\n"
    "  --reverse              the list in reverse order\n"
    "  --random[=SEED]        the list shuffled; a SEED shuffles the same way again\n"
    "  --                     ends the options (./-r is a file named -r too)\n"
    "  --help, --version\n"
    "Shows GIF, BMP, PCX, PNG and JPEG images full screen in CGA, EGA, VGA or\n"
    "Hercules graphics modes, and on a Super VGA (DOSPC_ADAPTER=svga) in its VESA\n"
    "modes up to 1280 x 1024 in 16, 256, 32K, 64K or 16M colours, as its video memory\n"
    "(DOSPC_VIDEO_KB 512, 1024, 2048 or 4096) holds them.\n"
    "IMAGE may be a pipe or FIFO, or - for standard input (./- is a file named -).\n"
    "WORKDIR is where the work file vwrtmp.$$$ is made (it must exist); without it a\n"
    "numbered file in $TMPDIR (or /tmp) is used. No file of that name is touched.\n"
    "With two images, the second is WORKDIR when the first is not a directory and the\n"
    "second is empty, ends in / or is an existing directory. Otherwise, and always\n"
    "with more than two, every argument is an image or a folder, shown in that order.\n"
    "A folder gives its GIF, BMP, PCX, PNG and JPEG files (recognised by content;\n"
    "regular files, not hidden ones, its subfolders only with -r) in natural name\n"
    "order, as ls -v sorts.\n"
    "Keys:\n"
    "  arrows                 scroll by 25 pixels\n"
    "  PgUp, PgDn             page up, down\n"
    "  Tab, End, Ctrl+Right   page right\n"
    "  Shift+Tab, Del, Ctrl+Left  page left\n"
    "  + -                    zoom in, out (2 to 40 times)\n"
    "  / (slash)              fit the picture to the screen\n"
    "  ] [                    turn a quarter clockwise, counter-clockwise\n"
    "  H, V                   flip horizontally, vertically\n"
    "  I                      invert the colours (the negative of chosen colours)\n"
    "  Home                   the start view\n"
    "  F1                     the list of keys\n"
    "  F2 to F7               video mode 640x200x2, 640x480x2, 320x200x16,\n"
    "                         640x200x16, 640x480x16, 320x200x256 (the image again)\n"
    "  F8                     the Super VGA mode of the image, then each deeper one\n"
    "  P, Alt+P               the palette (Alt+P: the image's own colours)\n"
    "  Ctrl or Alt + R, G, B  lower or raise red, green, blue (16 colours)\n"
    "  D                      error diffusion off or on (true colour, loaded again;\n"
    "                         in 32K and 64K colours an ordered pattern when off);\n"
    "                         chosen colours or the colour rule for a reduced palette\n"
    "  A                      pause or resume an animation\n"
    "  R                      load the image again from its file, keeping the view\n"
    "  M                      mark or unmark the image (the index's selected cell)\n"
    "  S                      the status line on or off\n"
    "  Space, Backspace       the next, the previous image\n"
    "  Ctrl+Home, Ctrl+End    the first, the last image\n"
    "  Ctrl+PgUp, Ctrl+PgDn   ten images back, on\n"
    "  Enter                  the thumbnail index; there Enter shows the selected one\n"
    "  F9                     slideshow on or off\n"
    "  F11, Alt+Enter         full screen on or off (in a window)\n"
    "  Print Screen           save the screen as viewer-NNNN.png (in a window)\n"
    "  ESC, Q                 quit\n"
    "Mouse: the right button quits; the left button drags the picture; the wheel\n"
    "zooms about the pointer.\n"
    "Exit status: 1, or 105 after ESC during a load; when no image can be shown, the\n"
    "first one's load status. See viewer(1) for the DOSPC_* settings.\n";

// The length is passed in 16 bits, so a text must stay below 65536 bytes: one of 65540 would be
// written as its first 4. The usage text has a few thousand and fits in one call.
void WriteOut(const char* text) { DosWriteStandardHandle(1, text, static_cast<uint16_t>(strlen(text))); }

// Handle 2 keeps complaints out of handle 1, where a caller may be collecting the marked names.
void WriteError(const char* text) { DosWriteStandardHandle(2, text, static_cast<uint16_t>(strlen(text))); }

}  // namespace

int main(int argc, char** argv) {
    // 0 means that no single argument is at fault. argv[0] is not an option, so the value cannot
    // be mistaken for one.
    int first = 0;
    // ReadOptions points this at string literals, so nothing is freed and the text stays valid
    // after the call.
    const char* problem = "";
    switch (ReadOptions(argc, argv, &first, &problem)) {
    // Returning here needs no PlatformStop, because PlatformStart has not been called yet.
    case OptionsHelp: WriteOut(usageText); return 0;
    // VIEWER_VERSION has to be a string literal: the three pieces are joined into one when
    // compiled, and a number or a variable would not build.
    case OptionsVersion: WriteOut("viewer " VIEWER_VERSION "\n"); return 0;
    case OptionsBad:
        // The option is named as typed, quoted where it holds bytes that could act on
        // the terminal.
        WriteError("viewer: ");
        WriteError(problem);
        // For "viewer --sort colour a.gif" first is 2, so "colour" follows the complaint. For
        // "viewer -s 0 a.gif" it stays 0 and the complaint stands alone. The upper bound keeps the
        // index inside argv.
        if (first > 0 && first < argc) {
            static char quoted[2 * DosPathMax];
            DosQuoteName(argv[first], quoted, sizeof quoted);
            WriteError(": ");
            // The line is built from several writes, so its parts must stay in this order, with
            // the line feed written after them whether or not an argument was named.
            WriteError(quoted);
        }
        WriteError("\n");
        WriteError(usageText);
        return 1;
    // OptionsRun comes here: the options are stored and the run goes on below.
    default: break;
    }
    // The whole argv is passed on, options included, and first is not handed over.
    PlatformStart(argc, argv);
    // The status is kept in a variable because PlatformStop and the printing still have to happen
    // before the program can return it.
    int16_t status = RunViewer(argc, argv);
    PlatformStop();
    // After the display is put back, so that the names reach a terminal whole.
    if (viewerOptions.printMarked) PrintMarkedNames(viewerOptions.nulSeparated);
    // Keeps the low eight bits, giving an exit status from 0 to 255: 105 stays 105, while -1 would
    // become 255.
    return status & 0xFF;
}
