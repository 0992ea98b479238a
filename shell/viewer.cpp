#include "shell/viewer.h"

#include <cstdio>
#include <cstring>

#include "load/load.h"
#include "load/row_store.h"
#include "load/video_mode.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "shell/browse.h"
#include "shell/commands.h"
#include "shell/image_list.h"
#include "view/view_state.h"

char imagePath[DosPathMax];
char workFilePath[DosPathMax];
uint16_t mousePresent = 0;

namespace {

constexpr uint8_t MouseInterrupt = 0x33;
constexpr uint8_t CriticalErrorTerminate = 2;

uint8_t criticalHandlerInstalled = 0;
CriticalErrorRoutine previousCriticalHandler = nullptr;

const char criticalErrorText[] = "**** Error Loading Image ****\r\n\r\n**** Press a key to exit ****";
const char workFileName[] = "vwrtmp.$$$";

// Copies text into a path buffer whole or not at all; 0 when it does not fit.
int CopyPath(char* buffer, const char* text) {
    size_t length = strlen(text);
    if (length >= DosPathMax) return 0;
    memcpy(buffer, text, length + 1);
    return 1;
}

// The work file: in the given directory, or without one under a fresh numbered name in
// the host's temporary directory. 0 when the directory and name do not fit the buffer.
int BuildWorkFilePath(const char* directory) {
    if (directory == nullptr) {
        if (DosTempName(workFilePath, DosPathMax) == 0) workFilePath[0] = 0;
        return 1;
    }
    if (!CopyPath(workFilePath, directory)) return 0;
    size_t length = strlen(workFilePath);
    if (length > 0 && workFilePath[length - 1] != '/') workFilePath[length++] = '/';
    if (length + sizeof workFileName > DosPathMax) {
        workFilePath[0] = 0;   // no work file, and nothing of the directory to delete
        return 0;
    }
    memcpy(workFilePath + length, workFileName, sizeof workFileName);
    return 1;
}

void DeleteWorkFile() {
    if (workFilePath[0] != 0) DosDeleteFile(workFilePath);
}

void WriteError(const char* text) { DosWriteStandardHandle(2, text, static_cast<uint16_t>(strlen(text))); }

// Length of the UTF-8 sequence at text that stands for a printable character (U+00A0
// and up, no C1 control), else 0.
int PrintableSequence(const unsigned char* text) {
    int length = text[0] >= 0xC2 && text[0] <= 0xDF ? 2
                 : text[0] >= 0xE0 && text[0] <= 0xEF ? 3
                 : text[0] >= 0xF0 && text[0] <= 0xF4 ? 4
                                                      : 0;
    if (length == 0) return 0;
    uint32_t code = text[0] & (0x3F >> (length - 1));
    for (int i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (text[i] & 0x3F);
    }
    static const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return code >= 0xA0 ? length : 0;
}

// A file name as a shell would quote it, so that no byte of it can act on the terminal:
// names of printable characters go out as they are; any other is written $'...' with
// its control and stray bytes as escapes (ESC as \033).
void QuoteName(const char* name, char* out, size_t size) {
    const unsigned char* text = reinterpret_cast<const unsigned char*>(name);
    bool plain = true;
    for (size_t i = 0; text[i] != 0;) {
        if (text[i] >= 0x20 && text[i] < 0x7F) i++;
        else if (int length = PrintableSequence(text + i)) i += static_cast<size_t>(length);
        else { plain = false; break; }
    }
    size_t used = 0;
    auto put = [&](const char* piece, size_t length) {
        if (used + length + 1 < size) {
            memcpy(out + used, piece, length);
            used += length;
        }
    };
    if (plain) {
        put(name, strlen(name));
    } else {
        put("$'", 2);
        for (size_t i = 0; text[i] != 0;) {
            unsigned char c = text[i];
            char escape[8];
            if (c == '\\' || c == '\'') {
                escape[0] = '\\';
                escape[1] = static_cast<char>(c);
                put(escape, 2);
                i++;
            } else if (c >= 0x20 && c < 0x7F) {
                put(reinterpret_cast<const char*>(text + i), 1);
                i++;
            } else if (int length = PrintableSequence(text + i)) {
                put(reinterpret_cast<const char*>(text + i), static_cast<size_t>(length));
                i += static_cast<size_t>(length);
            } else {
                snprintf(escape, sizeof escape, "\\%03o", c);
                put(escape, 4);
                i++;
            }
        }
        put("'", 1);
    }
    out[used] = 0;
}

// One line on standard error: the file as typed (quoted) and what the load found.
void ReportLoad(const char* argument, int16_t status) {
    static char quoted[4 * DosPathMax + 4];   // every byte may become a 4-byte escape
    if (strcmp(argument, "-") == 0) strcpy(quoted, "standard input");
    else QuoteName(argument, quoted, sizeof quoted);
    WriteError("viewer: ");
    WriteError(quoted);
    WriteError(": ");
    WriteError(loadReason[0] != 0 ? loadReason : LoadStatusText(status));
    WriteError("\n");
}

}  // namespace

void ReportImageLoad(const char* name, int16_t status) { ReportLoad(name, status); }

uint8_t CriticalErrorHandler() {
    VideoSetColourRegister(0, 0, 0, 0);
    VideoSetColourRegister(1, 0xFF, 0xFF, 0xFF);
    VideoWriteString(0, 1, 0, 0, criticalErrorText, sizeof criticalErrorText - 1);
    KeyRead();
    return CriticalErrorTerminate;
}

void InstallCriticalErrorHandler() {
    if (criticalHandlerInstalled) return;
    criticalHandlerInstalled = 1;
    previousCriticalHandler = DosGetCriticalErrorVector();
    DosSetCriticalErrorVector(CriticalErrorHandler);
}

void RestoreCriticalErrorHandler() {
    if (!criticalHandlerInstalled) return;
    criticalHandlerInstalled = 0;
    DosSetCriticalErrorVector(previousCriticalHandler);
}

int16_t ResetMouse() {
    if (ReadInterruptVector(MouseInterrupt) == 0) return 0;
    mousePresent = MouseReset();
    return 1;
}

int16_t RunViewer(int argc, char** argv) {
    uint8_t savedMode = VideoGetMode();
    InstallCriticalErrorHandler();
    DosSetTerminateCleanup(DeleteWorkFile);

    int16_t result = LoadDone;
    if (argc >= 2) {
        imagePath[0] = 0;
        workFilePath[0] = 0;
        // IMAGE WORKDIR, or a list of images and folders, each failure said as it is met.
        int withWorkDirectory = HasWorkDirectoryArgument(argc, argv);
        ListImages(withWorkDirectory ? 1 : argc - 1, argv + 1);
        // An argument too long for the host's paths is not cut short: the load then
        // finds no image (100) and says so.
        if (!BuildWorkFilePath(withWorkDirectory ? argv[2] : nullptr)) imageList.pathsRefused = 1;

        result = ShowFirstImage();
        if (result == LoadDone) {
            ResetMouse();
            while (HandleNextKey() == 0) {
            }
            if (imageList.endStatus != 0) result = imageList.endStatus;
        }

        ReleaseLoad();
        if (result != LoadDone && result != LoadAborted) {
            DosPrintf("\r\nError loading image!!");
            KeyRead();
        }
    }

    VideoSetMode(savedMode);
    RestoreCriticalErrorHandler();
    return result;
}
