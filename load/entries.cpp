// The probe and the load of one file of a list, with the switches they take: regular
// files only for a folder's file, and a probe's device errors failing the call.
#include "load/entries.h"

#include <cerrno>
#include <cstring>

#include "image/image.h"
#include "load/load.h"
#include "platform/dos.h"

namespace {

// The answer to a device error while a file is only probed: the call fails (DOS's action
// 3) and the file is passed over with its reason.
uint8_t FailTheCall() { return 3; }

// A stream whose reading ESC stopped: its path fails every open with DosErrorStopped.
bool StoppedByEsc(const char* path) {
    if (!DosIsStreamCopy(path)) return false;
    uint16_t handle = 0;
    uint16_t error = DosOpenFile(path, DosAccessRead, &handle);
    if (error == 0) DosCloseFile(handle);
    return error == DosErrorStopped;
}

}  // namespace

int16_t ProbeEntryFile(const char* path, int16_t listed) {
    CriticalErrorRoutine handler = DosGetCriticalErrorVector();
    DosSetCriticalErrorVector(FailTheCall);
    int filesOnly = DosOpenFilesOnly(listed);
    int16_t result = ProbeImage;
    if (!RecogniseImage(path, !listed)) {
        result = listed ? ProbeNoImage : StoppedByEsc(path) ? ProbeStopped : ProbeFailed;
        // A folder's file that could not be opened or read is said; only one that was
        // read and holds no image is left out quietly.
        const char* failure = DosExtendedErrorText();
        if (listed && failure[0] != 0) {
            if (strcmp(failure, strerror(EIO)) == 0) NoteLoadReason("device error: %s", failure);
            else NoteFileFailure("", strcmp(failure, strerror(ENOENT)) == 0 ? 2 : 5);
            result = ProbeFailed;
        }
    }
    DosOpenFilesOnly(filesOnly);
    DosSetCriticalErrorVector(handler);
    return result;
}

int16_t LoadEntryFile(int16_t listed, int16_t mode, int16_t forced, int16_t offScreen) {
    int filesOnly = DosOpenFilesOnly(listed);
    loadOffScreen = static_cast<uint16_t>(offScreen);
    int16_t status = LoadImage(mode, forced);
    loadOffScreen = 0;
    DosOpenFilesOnly(filesOnly);
    return status;
}
