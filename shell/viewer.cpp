// Program entry and lifetime: the critical-error handler, the arguments and work-file
// path, the first image, the command loop, and the release of everything at the end.
#include "shell/viewer.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "load/load.h"
#include "image/row_store.h"
#include "image/video_mode.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "shell/browse.h"
#include "shell/commands.h"
#include "shell/files_from.h"
#include "shell/image_list.h"
#include "shell/list_order.h"
#include "shell/list_start.h"
#include "shell/marks.h"
#include "shell/options.h"
#include "shell/slideshow.h"
#include "index/thumbnail_index.h"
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

int IsFolder(const char* path) {
    uint16_t attributes = 0;
    return DosGetFileAttributes(path, &attributes) == 0 && (attributes & DosAttributeDirectory) != 0;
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

namespace {

// The names of the list: the image arguments, then those the -i file holds. 0 when the
// file of names cannot be read, or holds none and there are no others (said on standard
// error).
int16_t GatherNames(int count, char** arguments, std::vector<std::string>* read, std::vector<char*>* names) {
    for (int i = 0; i < count; ++i) names->push_back(arguments[i]);
    if (viewerOptions.filesFrom == nullptr) return 1;
    const char* reason = "";
    if (ReadNamesFrom(viewerOptions.filesFrom, viewerOptions.nulSeparated, read, &reason) != 0) {
        ReportOnImage(viewerOptions.filesFrom, (std::string("cannot read the list of names: ") + reason).c_str());
        return 0;
    }
    if (read->empty()) {
        ReportOnImage(viewerOptions.filesFrom, "the list of names is empty");
        return count > 0;
    }
    for (std::string& name : *read) names->push_back(name.data());
    return 1;
}

// -t: the run opens in the thumbnail index with the start selected; where the adapter
// has no mode for it (or the list is empty) the start image is shown as without -t.
int16_t OpenInIndex(int32_t start) {
    ResetMouse();
    int16_t ends = ShowThumbnailIndexAt(start);
    if (ends || imageList.shown >= 0) return LoadDone;
    return ShowFirstImage(start);
}

// The list made from the names, in the order asked for, and the place where it starts;
// -1 when --start-at names a file the list does not hold (said on standard error).
int32_t MakeList(std::vector<char*>& names, int withWorkDirectory) {
    const ViewerOptions& o = viewerOptions;
    int32_t start = 0;
    bool lone = names.size() == 1 && !withWorkDirectory && strcmp(names[0], "-") != 0 && !IsFolder(names[0]);
    if (names.empty() && o.startAt != nullptr) {
        start = ListFolderOfFile(o.startAt);
    } else if (lone && o.browse) {
        // A file alone stands for its folder; one the folder does not show stays alone.
        start = ListFolderOfFile(names[0]);
        if (start < 0) {
            ListImages(1, names.data());
            start = 0;
        }
    } else {
        ListImages(withWorkDirectory ? 1 : static_cast<int>(names.size()), names.data());
    }
    OrderList(o.sort, o.reverse, o.random, o.seeded, o.randomSeed);
    if (o.startAt != nullptr) {
        start = FindInList(o.startAt);
        if (start < 0) ReportOnImage(o.startAt, "--start-at names a file that is not in the list of images");
        else imageList.entries[static_cast<size_t>(start)].kind = EntryNamed;
    }
    return start;
}

}  // namespace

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
    std::vector<std::string> namesRead;
    std::vector<char*> names;
    ResetMarks();
    if (!GatherNames(images, imageArguments + 1, &namesRead, &names)) images = -1;
    else if (names.empty() && viewerOptions.startAt != nullptr) images = 0;
    else images = static_cast<int>(names.size());
    if (images < 0) {
        result = 1;   // as a bad option
    } else if (images > 0 || viewerOptions.startAt != nullptr) {
        imagePath[0] = 0;
        // IMAGE WORKDIR, or a list of images and folders, each failure said as it is met.
        // An image path too long for the host's paths is not cut short: the load then
        // finds no image (100) and says so. Names read from a file always make a list.
        int withWorkDirectory = viewerOptions.filesFrom == nullptr && HasWorkDirectoryArgument(images + 1, imageArguments);
        int32_t start = MakeList(names, withWorkDirectory);
        BuildWorkFilePath(withWorkDirectory ? imageArguments[2] : nullptr);
        lastReloadStatus = LoadDone;

        result = start < 0 ? 1 : viewerOptions.thumbnails ? OpenInIndex(start) : ShowFirstImage(start);
        if (result == LoadDone && imageList.shown >= 0) {
            ResetMouse();
            if (viewerOptions.slideshowTenths != 0) StartSlideshow(viewerOptions.slideshowTenths);
            while (HandleNextKey() == 0) {
            }
            if (lastReloadStatus != LoadDone && lastReloadStatus != LoadAborted)
                ReportFailedReload(EntryPath(imageList.shown));
        }
        if (result == LoadDone && imageList.endStatus != 0) result = imageList.endStatus;

        ReleaseLoad();
        if (result != LoadDone && result != LoadAborted && start >= 0) {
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
