// The list's entries through the load's doors: probed, loaded and passed over with what
// each notes in the list, and the paths, names and stream copies of entries.
#include "shell/list_entries.h"

#include <cstring>

#include "image/image.h"
#include "platform/dos.h"
#include "shell/image_list.h"
#include "shell/passed_over.h"
#include "shell/viewer.h"

namespace {

// Entry indexes become paths here for the probe, the load and the stream check, and the outcome
// goes back into the entry's state and the list's counts. This one buffer is shared: each probe or
// stream check overwrites it.
char probePath[DosPathMax];

}  // namespace

void CopyEntryPath(int32_t index, char* buffer) {
    const char* path = EntryPath(index);
    size_t length = strlen(path);
    // The NUL needs a byte too, so the longest path that fits has DosPathMax - 1 bytes.
    if (length >= DosPathMax) {
        buffer[0] = 0;
        return;
    }
    memcpy(buffer, path, length + 1);
}

std::string ShownName(const char* path) {
    if (strcmp(path, "-") == 0) return "standard input";
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    size_t slash = name.find_last_of('/');
    // "pics/a.gif/" gives "a.gif"; a lone "/" stays as it is.
    if (slash != std::string::npos && name.size() > 1) name.erase(0, slash + 1);
    return name;
}

std::string EntryShownName(int32_t index) { return ShownName(EntryPath(index)); }

bool IsStreamEntry(int32_t index) {
    // -1 is the list's shown entry before the first image.
    if (index < 0) return false;
    CopyEntryPath(index, probePath);
    return probePath[0] != 0 && DosIsStreamCopy(probePath);
}

void ReleaseStream(int32_t index) {
    // Relies on IsStreamEntry having just left this entry's path in probePath.
    if (IsStreamEntry(index)) DosDeleteFile(probePath);
}

int16_t ProbeEntry(int32_t index) {
    bool listed = imageList.entries[static_cast<size_t>(index)].kind == EntryListed;
    CopyEntryPath(index, probePath);
    int16_t result = ProbeEntryFile(probePath, listed);
    // Any other result leaves the state alone; passing over is a separate call.
    if (result == ProbeImage) imageList.entries[static_cast<size_t>(index)].state = EntryRecognised;
    return result;
}

int16_t LoadEntry(int32_t index, int16_t mode, int16_t forced, int16_t offScreen) {
    // LoadEntryFile gets no path argument, so imagePath is set first.
    CopyEntryPath(index, imagePath);
    return LoadEntryFile(imageList.entries[static_cast<size_t>(index)].kind == EntryListed, mode, forced, offScreen);
}

void PassOverEntry(int32_t index, int16_t status, int16_t quietly) {
    ImageList& list = imageList;
    ListEntry& entry = list.entries[static_cast<size_t>(index)];
    // Counted only on the change of state, so a repeated call can't make ImagesInList subtract an
    // entry twice.
    if (entry.state != EntryLeftOut) list.leftOut++;
    entry.state = EntryLeftOut;
    entry.noImage = static_cast<uint8_t>(quietly);
    // Before the quiet return, so that quiet entries give back their copies too.
    ReleaseStream(index);
    if (quietly) return;
    ReportImageLoad(EntryPath(index), status);
    NotePassedOver(EntryShownName(index).c_str(), status);
    if (list.firstFailure == 0) list.firstFailure = status;
}
