// Moving through the list of images: each image loaded as a fresh start, files that
// cannot be shown passed over, files dropped on the window, folders probed while idle,
// and the title that names the image on screen and its place in the list.
#include "shell/browse.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "load/load.h"
#include "load/video_mode.h"
#include "platform/dos.h"
#include "shell/fit.h"
#include "shell/image_list.h"
#include "shell/options.h"
#include "shell/passed_over.h"
#include "shell/screens.h"
#include "shell/slideshow.h"
#include "shell/viewer.h"
#include "view/status_line.h"
#include "view/view_state.h"

namespace {

// Folder entries probed per idle turn: a key waits at most for these few opens.
constexpr int ProbeSlice = 16;

char probePath[DosPathMax];

// An entry's path in a path buffer; empty when it does not fit, which the load reports
// as a name too long.
void CopyEntryPath(int32_t index, char* buffer) {
    const char* path = EntryPath(index);
    size_t length = strlen(path);
    if (length >= DosPathMax) {
        buffer[0] = 0;
        return;
    }
    memcpy(buffer, path, length + 1);
}

// The last part of a path, trailing slashes aside; "-" is standard input.
std::string ShownName(const char* path) {
    if (strcmp(path, "-") == 0) return "standard input";
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    size_t slash = name.find_last_of('/');
    if (slash != std::string::npos && name.size() > 1) name.erase(0, slash + 1);
    return name;
}

// "porsche.gif  3/12" on the status line; the name alone while the list holds one image.
void NameOnStatusLine(int32_t index) {
    std::string subject = ShownName(EntryPath(index));
    int32_t count = ImagesInList();
    if (count > 1) subject += "  " + std::to_string(PlaceInList(index)) + "/" + std::to_string(count);
    snprintf(statusLine.subject, sizeof statusLine.subject, "%s", subject.c_str());
}

// "porsche.gif (3 of 12)"; the name alone while the list holds one image.
void NameOnTitle(int32_t index) {
    std::string title = ShownName(EntryPath(index));
    int32_t count = ImagesInList();
    if (count > 1) title += " (" + std::to_string(PlaceInList(index)) + " of " + std::to_string(count) + ")";
    DosSetTitle(title.c_str());
    if (index == imageList.shown) NameOnStatusLine(index);
}

// 1 when a format probe takes the entry's file; for a named file that none takes,
// loadReason says why.
int16_t Recognise(int32_t index) {
    CopyEntryPath(index, probePath);
    return RecogniseImage(probePath, imageList.entries[static_cast<size_t>(index)].kind == EntryNamed);
}

// The entry cannot be shown and is passed over from now on; a line on standard error
// says why, unless it is a folder's file that is no image at all.
void PassOver(int32_t index, int16_t status, int quietly) {
    ImageList& list = imageList;
    ListEntry& entry = list.entries[static_cast<size_t>(index)];
    if (entry.state != EntryLeftOut) list.leftOut++;
    entry.state = EntryLeftOut;
    if (quietly) return;
    ReportImageLoad(EntryPath(index), status);
    NotePassedOver(ShownName(EntryPath(index)).c_str(), status);
    if (list.firstFailure == 0) list.firstFailure = status;
}

// Shows the first entry from `from` on, in `direction`, that can be shown. While a
// picture is on screen (`keep`), each file is probed first, so that one that is no image
// does not take the picture away. LoadDone, LoadAborted, or 0 when none could be shown;
// *released is set once a failed load has given up the picture.
int16_t ShowNextShowable(int32_t from, int16_t direction, int keep, int* released, int32_t stop = -1) {
    int32_t count = static_cast<int32_t>(imageList.entries.size());
    for (int32_t i = from; i >= 0 && i < count && i != stop; i += direction) {
        ListEntry& entry = imageList.entries[static_cast<size_t>(i)];
        if (entry.state == EntryLeftOut) continue;
        if (entry.state == EntryUntried && (entry.kind == EntryListed || keep)) {
            if (!Recognise(i)) {
                if (entry.kind == EntryListed) NotePassedOver(ShownName(EntryPath(i)).c_str(), LoadBadFile);
                PassOver(i, LoadBadFile, entry.kind == EntryListed);
                continue;
            }
            entry.state = EntryRecognised;
        }
        int16_t status = ShowListEntry(i);
        if (status == LoadDone || status == LoadAborted) return status;
        *released = 1;
        PassOver(i, status, 0);
    }
    return 0;
}

void ReportFoldersWithoutImages() {
    for (const std::string& folder : imageList.folders) {
        NoteLoadReason("no GIF, BMP or PCX image in this folder");
        ReportImageLoad(folder.c_str(), LoadBadFile);
    }
}

// After a search that began with `before` on screen: 1 when the run ends. When files that
// failed have taken the picture away, the image before is loaded again.
int16_t SettleOn(int16_t status, int32_t before, int released) {
    if (status == LoadDone) return 0;
    if (status == LoadAborted) {
        imageList.endStatus = LoadAborted;
        return 1;
    }
    if (!released) {
        NameOnTitle(before);   // the same picture; the count may have changed
        return 0;
    }
    status = ShowListEntry(before);
    if (status == LoadDone) return 0;
    if (status == LoadAborted) imageList.endStatus = LoadAborted;
    else PassOver(before, status, 0);
    return 1;
}

}  // namespace

int16_t ShowListEntry(int32_t index) {
    NameOnTitle(index);
    CopyEntryPath(index, imagePath);
    // A fresh start: nothing of the image before stays in the colours or the view.
    for (PaletteEntry& colour : palette) colour = PaletteEntry{};
    for (int32_t& colour : remapTable) colour = 0;
    viewState.drawInterrupted = 0;
    ResetColourOffsets();
    int16_t status = LoadImage(0, 0);
    if (status != LoadDone) return status;
    if (loadReason[0] != 0) ReportImageLoad(EntryPath(index), status);   // shown, but damaged
    if (displayInfo.bitsPerPixel >= 4 && imageInfo.bitsPerPixel >= 4)
        ProgramPalette(static_cast<int16_t>(1 << displayInfo.bitsPerPixel));
    imageList.shown = index;
    NameOnStatusLine(index);
    if (viewerOptions.fit) FitToScreen();
    else LayoutAndRedraw(0);
    SlideshowImageShown();
    imageList.entries[static_cast<size_t>(index)].state = EntryRecognised;
    return status;
}

std::string EntryShownName(int32_t index) { return ShownName(EntryPath(index)); }

int16_t ShowFirstImage() {
    BeginPassingOver();
    int released = 0;
    int16_t status = ShowNextShowable(0, 1, 0, &released);
    if (status == LoadDone) EndPassingOver();
    if (status != 0) return status;
    if (imageList.firstFailure != 0) return imageList.firstFailure;
    if (imageList.listingFailure != 0) return imageList.listingFailure;
    ReportFoldersWithoutImages();
    return LoadBadFile;
}

int16_t StepImage(int16_t direction) {
    BeginPassingOver();
    int32_t before = imageList.shown;
    if (before < 0) return 0;
    int released = 0;
    int16_t status = ShowNextShowable(before + direction, direction, 1, &released);
    int16_t ends = SettleOn(status, before, released);
    EndPassingOver();
    return ends;
}

int16_t JumpToImage(int32_t target, int16_t direction) {
    int32_t before = imageList.shown;
    int32_t last = static_cast<int32_t>(imageList.entries.size()) - 1;
    if (before < 0) return 0;
    if (target > last) target = last;
    if (target < 0) target = 0;
    if (target == before) return 0;
    // Towards the target from the image shown: what lies beyond the target first, then,
    // when nothing there can be shown, back towards the image shown.
    int16_t away = static_cast<int16_t>(target > before ? 1 : -1);
    BeginPassingOver();
    int released = 0;
    int16_t status = ShowNextShowable(target, direction, 1, &released, direction == away ? -1 : before);
    if (status == 0 && direction == away) status = ShowNextShowable(target - away, static_cast<int16_t>(-away), 1, &released, before);
    int16_t ends = SettleOn(status, before, released);
    EndPassingOver();
    return ends;
}

int16_t OpenRequestedImages() {
    uint32_t size = DosOpenRequestSize();
    if (size == 0) return 0;
    std::vector<char> request(size);
    if (DosTakeOpenRequest(request.data(), size) == 0) return 0;
    std::vector<char*> names;
    for (char* name = request.data(); *name != 0; name += strlen(name) + 1) names.push_back(name);

    ImageList before = std::move(imageList);
    ListImages(static_cast<int>(names.size()), names.data());
    int released = 0;
    int16_t status = ShowNextShowable(0, 1, 1, &released);
    if (status == 0) {
        // Nothing dropped can be shown: the list before stays.
        if (imageList.firstFailure == 0 && imageList.listingFailure == 0) ReportFoldersWithoutImages();
        imageList = std::move(before);
    }
    return SettleOn(status, imageList.shown, released);
}

int16_t ProbeAhead() {
    ImageList& list = imageList;
    int32_t count = static_cast<int32_t>(list.entries.size());
    if (list.probeNext >= count) return 0;
    for (int tried = 0; tried < ProbeSlice && list.probeNext < count; ++list.probeNext) {
        int32_t i = list.probeNext;
        ListEntry& entry = list.entries[static_cast<size_t>(i)];
        if (entry.kind != EntryListed || entry.state != EntryUntried) continue;
        tried++;
        if (Recognise(i)) entry.state = EntryRecognised;
        else PassOver(i, LoadBadFile, 1);
    }
    if (list.probeNext >= count && list.shown >= 0) NameOnTitle(list.shown);   // the count is exact now
    return 1;
}
