// The viewer program: the emulated PC around RunViewer.
#include <cstring>

#include "platform/dos.h"
#include "platform/platform.h"
#include "shell/viewer.h"

namespace {

const char usageText[] =
    "Usage: viewer IMAGE [WORKDIR]\n"
    "       viewer IMAGE|FOLDER...\n"
    "Shows GIF, BMP and PCX images full screen in CGA, EGA or VGA graphics modes.\n"
    "IMAGE may be a pipe or FIFO, or - for standard input (./- is a file named -).\n"
    "WORKDIR is where the work file vwrtmp.$$$ is made (it must exist); without it a\n"
    "numbered file in $TMPDIR (or /tmp) is used. No file of that name is touched.\n"
    "The second argument is WORKDIR when the first is not a directory and the second\n"
    "is empty, ends in / or is an existing directory; arguments after it are then\n"
    "ignored. Otherwise every argument is an image or a folder, shown in that order.\n"
    "A folder gives its GIF, BMP and PCX files (recognised by content; regular files,\n"
    "not hidden ones, not its subfolders) in natural name order, as ls -v sorts.\n"
    "Keys: Space and Backspace show the next and the previous image; arrows, PgUp,\n"
    "PgDn, Tab, Home, End scroll; + and - zoom; [ and ] turn; H and V flip;\n"
    "I inverts; F2 to F7 switch the video mode; F1 lists the keys; ESC or the right\n"
    "mouse button quits. Exit status: 1, or 105 after ESC during a load; when no\n"
    "image can be shown, the first one's load status. See viewer(1) for the\n"
    "DOSPC_* settings.\n";

void WriteOut(const char* text) { DosWriteStandardHandle(1, text, static_cast<uint16_t>(strlen(text))); }

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        WriteOut(usageText);
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        WriteOut("viewer " VIEWER_VERSION "\n");
        return 0;
    }
    PlatformStart(argc, argv);
    int16_t status = RunViewer(argc, argv);
    PlatformStop();
    return status & 0xFF;
}
