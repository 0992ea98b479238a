#include "shell/viewer.h"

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

// The work file: in the given directory, or under a fresh numbered name in the host's
// temporary directory. 0 when the directory and name do not fit the buffer.
int BuildWorkFilePath(int argc, char** argv) {
    if (argc < 3) {
        if (DosTempName(workFilePath, DosPathMax) == 0) workFilePath[0] = 0;
        return 1;
    }
    if (!CopyPath(workFilePath, argv[2])) return 0;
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

void ReportFailedLoad(const char* argument, int16_t status) {
    WriteError("viewer: ");
    WriteError(argument);
    WriteError(": ");
    WriteError(LoadStatusText(status));
    WriteError("\n");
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
        workFilePath[0] = 0;
        // An argument too long for the host's paths is not cut short: the load then
        // finds no image (100) and says so.
        if (CopyPath(imagePath, argv[1]) && !BuildWorkFilePath(argc, argv)) imagePath[0] = 0;

        result = LoadImage(0, 0);
        if (result == LoadDone) {
            if (displayInfo.bitsPerPixel >= 4 && imageInfo.bitsPerPixel >= 4) {
                ProgramPalette(static_cast<int16_t>(1 << displayInfo.bitsPerPixel));
            }
            LayoutAndRedraw(0);
            ResetMouse();
            while (HandleNextKey() == 0) {
            }
        }

        ReleaseLoad();
        if (result != LoadDone && result != LoadAborted) {
            ReportFailedLoad(argv[1], result);
            DosPrintf("\r\nError loading image!!");
            KeyRead();
        }
    }

    VideoSetMode(savedMode);
    RestoreCriticalErrorHandler();
    return result;
}
