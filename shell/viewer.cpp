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
#include "shell/options.h"
#include "shell/slideshow.h"
#include "view/view_state.h"

char imagePath[DosPathMax];
char workFilePath[DosPathMax];
// Every load reads these two buffers.
const char* loadImagePath = imagePath;
const char* loadWorkPath = workFilePath;
uint16_t mousePresent = 0;

namespace {

constexpr uint8_t MouseInterrupt = 0x33;
constexpr uint8_t CriticalErrorTerminate = 2;

uint8_t criticalHandlerInstalled = 0;
CriticalErrorRoutine previousCriticalHandler = nullptr;

const char criticalErrorText[] = "**** Error Loading Image ****\r\n\r\n**** Press a key to exit ****";
const char workFileName[] = "vwrtmp.$$$";

char workPathProblem[LoadReasonQuotedMax + 64];

// The work file: in the given directory, or without one under a fresh numbered name in
// the host's temporary directory. A directory too long for a path with the name in it
// leaves the path empty, and the load then says that it cannot create the work file.
void BuildWorkFilePath(const char* directory) {
    workFilePath[0] = 0;
    loadWorkPathProblem = "no free name for it";
    if (directory == nullptr) {
        if (DosTempName(workFilePath, DosPathMax) == 0) workFilePath[0] = 0;
        return;
    }
    size_t length = strlen(directory);
    bool separator = length > 0 && directory[length - 1] != '/';
    if (length + separator + sizeof workFileName > DosPathMax) {
        char quoted[LoadReasonQuotedMax];
        DosQuoteName(directory, quoted, sizeof quoted);
        snprintf(workPathProblem, sizeof workPathProblem, "the directory %s is too long for a path", quoted);
        loadWorkPathProblem = workPathProblem;
        return;
    }
    memcpy(workFilePath, directory, length);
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
    // The options come first; the front end has already refused a bad one.
    int first = argc;
    const char* problem = "";
    if (ReadOptions(argc, argv, &first, &problem) != OptionsRun) first = argc;
    int images = argc - first;
    char** imageArguments = argv + first - 1;   // [1] is the first image, as in argv
    if (images >= 1) {
        imagePath[0] = 0;
        // IMAGE WORKDIR, or a list of images and folders, each failure said as it is met.
        // An image path too long for the host's paths is not cut short: the load then
        // finds no image (100) and says so.
        int withWorkDirectory = HasWorkDirectoryArgument(images + 1, imageArguments);
        ListImages(withWorkDirectory ? 1 : images, imageArguments + 1);
        BuildWorkFilePath(withWorkDirectory ? imageArguments[2] : nullptr);
        lastReloadStatus = LoadDone;

        result = ShowFirstImage();
        if (result == LoadDone) {
            ResetMouse();
            if (viewerOptions.slideshowSeconds != 0) StartSlideshow(viewerOptions.slideshowSeconds);
            while (HandleNextKey() == 0) {
            }
            if (lastReloadStatus != LoadDone && lastReloadStatus != LoadAborted)
                ReportFailedReload(EntryPath(imageList.shown));
            if (imageList.endStatus != 0) result = imageList.endStatus;
        }

        ReleaseLoad();
        if (result != LoadDone && result != LoadAborted) {
            // The program ends after this key: a file dropped now could not be opened.
            DosAcceptOpenRequests(0);
            DosPrintf("\r\nError loading image!!");
            KeyRead();
        }
    }

    VideoSetMode(savedMode);
    RestoreCriticalErrorHandler();
    return result;
}
