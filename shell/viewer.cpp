#include "shell/viewer.h"

#include <cstdio>
#include <cstring>

#include "load/load.h"
#include "load/row_store.h"
#include "load/video_mode.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "shell/commands.h"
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

char workPathProblem[LoadReasonQuotedMax + 64];

// The work file: in the given directory, or under a fresh numbered name in the host's
// temporary directory. A directory too long for a path with the name in it leaves the
// path empty, and the load then says that it cannot create the work file.
void BuildWorkFilePath(int argc, char** argv) {
    workFilePath[0] = 0;
    loadWorkPathProblem = "no free name for it";
    if (argc < 3) {
        if (DosTempName(workFilePath, DosPathMax) == 0) workFilePath[0] = 0;
        return;
    }
    size_t length = strlen(argv[2]);
    bool separator = length > 0 && argv[2][length - 1] != '/';
    if (length + separator + sizeof workFileName > DosPathMax) {
        char quoted[LoadReasonQuotedMax];
        DosQuoteName(argv[2], quoted, sizeof quoted);
        snprintf(workPathProblem, sizeof workPathProblem, "the directory %s is too long for a path", quoted);
        loadWorkPathProblem = workPathProblem;
        return;
    }
    memcpy(workFilePath, argv[2], length);
    if (separator) workFilePath[length++] = '/';
    memcpy(workFilePath + length, workFileName, sizeof workFileName);
}

void DeleteWorkFile() {
    if (workFilePath[0] != 0) DosDeleteFile(workFilePath);
}

void WriteError(const char* text) { DosWriteStandardHandle(2, text, static_cast<uint16_t>(strlen(text))); }

// One line on standard error: the file as typed (quoted) and the text.
void ReportOnImage(const char* argument, const char* text) {
    static char quoted[2 * DosPathMax];   // a longer name is cut in the middle
    if (strcmp(argument, "-") == 0) strcpy(quoted, "standard input");
    else DosQuoteName(argument, quoted, sizeof quoted);
    WriteError("viewer: ");
    WriteError(quoted);
    WriteError(": ");
    WriteError(text);
    WriteError("\n");
}

// What the load found, or the status in words.
void ReportLoad(const char* argument, int16_t status) {
    ReportOnImage(argument, loadReason[0] != 0 ? loadReason : LoadStatusText(status));
}

// A reload by a function key that did not complete ends the viewer; the exit status stays
// the first load's, and this line says what became of the reload.
void ReportFailedReload(const char* argument) {
    static char text[sizeof loadReason + 100];
    snprintf(text, sizeof text, "warning: the reload for video mode %d ended with status %d: %s",
             lastReloadMode, lastReloadStatus, loadReason[0] != 0 ? loadReason : LoadStatusText(lastReloadStatus));
    ReportOnImage(argument, text);
}

}  // namespace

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
        // An image path too long for the host's paths is not cut short: the load then
        // finds no image (100) and says so.
        CopyPath(imagePath, argv[1]);
        BuildWorkFilePath(argc, argv);
        lastReloadStatus = LoadDone;

        result = LoadImage(0, 0);
        if (result == LoadDone && loadReason[0] != 0) ReportLoad(argv[1], result);   // shown, but damaged
        if (result == LoadDone) {
            if (displayInfo.bitsPerPixel >= 4 && imageInfo.bitsPerPixel >= 4) {
                ProgramPalette(static_cast<int16_t>(1 << displayInfo.bitsPerPixel));
            }
            LayoutAndRedraw(0);
            ResetMouse();
            while (HandleNextKey() == 0) {
            }
            if (lastReloadStatus != LoadDone && lastReloadStatus != LoadAborted) ReportFailedReload(argv[1]);
        }

        ReleaseLoad();
        if (result != LoadDone && result != LoadAborted) {
            ReportLoad(argv[1], result);
            DosPrintf("\r\nError loading image!!");
            KeyRead();
        }
    }

    VideoSetMode(savedMode);
    RestoreCriticalErrorHandler();
    return result;
}
