// The viewer program: the emulated PC around RunViewer.
#include <cstring>

#include "platform/dos.h"
#include "platform/platform.h"
#include "shell/options.h"
#include "shell/viewer.h"

namespace {

const char usageText[] =
    "Usage: viewer [OPTION]... IMAGE [WORKDIR]\n"
    "       viewer [OPTION]... IMAGE|FOLDER...\n"
    "Options, in front of the images:\n"
    "  -r, --recursive        folders bring the files of their subfolders too (depth\n"
    "                         first, in natural order; hidden ones and links to\n"
    "                         folders left out)\n"
    "  -f, --fit              every image starts fitted to the screen, as / does\n"
    "  -s, --slideshow SECONDS\n"
    "                         show the images one after another, each for SECONDS\n"
    "  --                     ends the options (./-r is a file named -r too)\n"
    "  --help, --version\n"
    "Shows GIF, BMP, PCX, PNG and JPEG images full screen in CGA, EGA or VGA graphics\n"
    "modes.\n"
    "IMAGE may be a pipe or FIFO, or - for standard input (./- is a file named -).\n"
    "WORKDIR is where the work file vwrtmp.$$$ is made (it must exist); without it a\n"
    "numbered file in $TMPDIR (or /tmp) is used. No file of that name is touched.\n"
    "With two images, the second is WORKDIR when the first is not a directory and the\n"
    "second is empty, ends in / or is an existing directory. Otherwise, and always\n"
    "with more than two, every argument is an image or a folder, shown in that order.\n"
    "A folder gives its GIF, BMP, PCX, PNG and JPEG files (recognised by content;\n"
    "regular files, not hidden ones, its subfolders only with -r) in natural name\n"
    "order, as ls -v sorts.\n"
    "Keys: Space and Backspace show the next and the previous image, Ctrl+Home and\n"
    "Ctrl+End the first and the last, Ctrl+PgUp and Ctrl+PgDn ten back and ten on;\n"
    "Enter shows the list as thumbnails (Enter again shows the selected image); S\n"
    "shows or hides the status line; F9 starts or stops a slideshow; / fits the\n"
    "picture to the screen; arrows, PgUp, PgDn, Tab, Home, End scroll; + and -\n"
    "zoom; [ and ] turn; H and V flip;\n"
    "I inverts; F2 to F7 switch the video mode; F1 lists the keys; ESC or the right\n"
    "mouse button quits. Exit status: 1, or 105 after ESC during a load; when no\n"
    "image can be shown, the first one's load status. See viewer(1) for the\n"
    "DOSPC_* settings.\n";

void WriteOut(const char* text) { DosWriteStandardHandle(1, text, static_cast<uint16_t>(strlen(text))); }

void WriteError(const char* text) { DosWriteStandardHandle(2, text, static_cast<uint16_t>(strlen(text))); }

}  // namespace

int main(int argc, char** argv) {
    int first = 0;
    const char* problem = "";
    switch (ReadOptions(argc, argv, &first, &problem)) {
    case OptionsHelp: WriteOut(usageText); return 0;
    case OptionsVersion: WriteOut("viewer " VIEWER_VERSION "\n"); return 0;
    case OptionsBad:
        // The option is named as typed, quoted where it holds bytes that could act on
        // the terminal.
        WriteError("viewer: ");
        WriteError(problem);
        if (first > 0 && first < argc) {
            static char quoted[2 * DosPathMax];
            DosQuoteName(argv[first], quoted, sizeof quoted);
            WriteError(": ");
            WriteError(quoted);
        }
        WriteError("\n");
        WriteError(usageText);
        return 1;
    default: break;
    }
    PlatformStart(argc, argv);
    int16_t status = RunViewer(argc, argv);
    PlatformStop();
    return status & 0xFF;
}
