// The viewer program: the emulated PC around RunViewer.
#include <cstring>

#include "platform/dos.h"
#include "platform/platform.h"
#include "shell/viewer.h"

namespace {

const char usageText[] =
    "Usage: viewer IMAGE [WORKDIR]\n"
    "Shows a GIF, BMP or PCX image full screen in a CGA, EGA or VGA graphics mode.\n"
    "IMAGE may be a pipe or FIFO, or - for standard input (./- is a file named -).\n"
    "WORKDIR is where the work file vwrtmp.$$$ is made (it must exist); without it a\n"
    "numbered file in $TMPDIR (or /tmp) is used. No file of that name is touched.\n"
    "Keys: arrows, PgUp, PgDn, Tab, Home, End scroll; + and - zoom; [ and ] turn;\n"
    "H and V flip; I inverts; F2 to F7 switch the video mode; F1 lists the keys;\n"
    "ESC or the right mouse button quits. See viewer(1) for the DOSPC_* settings.\n";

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
