// Moving through the list of images: each image loaded as a fresh start, files that
// cannot be shown passed over, files dropped on the window, folders probed while idle,
// and the title that names the image on screen and its place in the list.
#include "shell/browse.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "load/load.h"
#include "image/video_mode.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "shell/image_list.h"
#include "shell/list_entries.h"
#include "shell/list_order.h"
#include "shell/marks.h"
#include "shell/options.h"
#include "shell/passed_over.h"
#include "shell/screens.h"
#include "shell/slideshow.h"
#include "shell/viewer.h"
#include "view/colour_offsets.h"
#include "view/drawn_name.h"
#include "view/fit.h"
#include "view/negative.h"
#include "view/status_line.h"
#include "view/view_state.h"
#include "view/zoom_turn.h"

namespace {

// Folder entries probed per idle turn: a key waits at most for these few opens.
constexpr int ProbeSlice = 16;

// "porsche.gif  3/12" on the status line; the name alone while the list holds one image.
// The name is drawn as the PC's font can draw it, on its one row.
void NameOnStatusLine(int32_t index) {
    MakeDrawableName(ShownName(EntryPath(index)).c_str(), statusLine.subject, sizeof statusLine.subject);
    int32_t count = ImagesInList();
    std::string place = count > 1 ? std::to_string(PlaceInList(index)) + "/" + std::to_string(count) : "";
    // "marked" follows the place ("3/12  marked"), or the name alone.
    const char* mark = MarkNote(index);
    if (*mark != 0) place += place.empty() ? mark + 2 : mark;
    snprintf(statusLine.place, sizeof statusLine.place, "%s", place.c_str());
}

// "porsche.gif (3 of 12)"; the name alone while the list holds one image. The name is
// quoted as messages quote it, and the count stays outside the quotes.
void NameOnTitle(int32_t index) {
    char quoted[1024];
    DosQuoteName(ShownName(EntryPath(index)).c_str(), quoted, sizeof quoted);
    std::string title = quoted;
    int32_t count = ImagesInList();
    if (count > 1) title += " (" + std::to_string(PlaceInList(index)) + " of " + std::to_string(count) + ")";
    DosSetTitle(title.c_str());
    if (index == imageList.shown) NameOnStatusLine(index);
}

// The ESC that stopped a stream, taken as the load takes its own.
void TakeEsc() {
    uint16_t key = 0;
    if (KeyPeek(&key) && (key & 0xFF) == 27) KeyRead();
}

// A stream stepped away from is gone: its copy is given back, so that a list holds at
// most the copies of the stream shown and of the one being read, and it leaves the list.
void LeaveStream(int32_t index) {
    if (!IsStreamEntry(index)) return;
    ReleaseStream(index);
    ImageList& list = imageList;
    ListEntry& entry = list.entries[static_cast<size_t>(index)];
    if (entry.state != EntryLeftOut) list.leftOut++;
    entry.state = EntryLeftOut;
    NoteLoadReason("a stream is read once: passed by, it is gone from the list");
    ReportImageLoad(EntryPath(index), LoadCannotOpen);
}

// The view of the image on screen, to have it back after files that failed took it away.
struct ShownView {
    ViewState view;
    uint16_t mode = 0;
    uint16_t forced = 0;
    int16_t red = 0, green = 0, blue = 0;
};

ShownView SaveShownView() {
    return ShownView{viewState, displayInfo.currentMode, displayInfo.forced, redOffset, greenOffset, blueOffset};
}

// The view of before on the image just loaded again: zoom, turn, flips, place, colours.
void RestoreShownView(const ShownView& before) {
    ReturnToView(before.view);
    redOffset = before.red;
    greenOffset = before.green;
    blueOffset = before.blue;
    if (redOffset != 0 || greenOffset != 0 || blueOffset != 0) ApplyColourOffsets();
}

// Loads the entry in the given mode (0: the load chooses) and draws it: as a fresh start,
// or, with `view`, as it was seen before.
int16_t LoadListEntry(int32_t index, int16_t mode, int16_t forced, const ShownView* view) {
    NameOnTitle(index);
    // A fresh start: nothing of the image before stays in the colours or the view.
    for (PaletteEntry& colour : palette) colour = PaletteEntry{};
    for (int32_t& colour : remapTable) colour = 0;
    viewState.drawInterrupted = 0;
    ResetColourOffsets();
    int16_t status = LoadEntry(index, mode, forced, 0);
    if (status != LoadDone) return status;
    ListEntry& entry = imageList.entries[static_cast<size_t>(index)];
    if (loadReason[0] != 0 && !entry.damageSaid) ReportImageLoad(EntryPath(index), status);   // shown, but damaged
    if (loadReason[0] != 0) entry.damageSaid = 1;   // once a run
    if (view != nullptr) RestoreShownView(*view);
    ShowScreenColours();   // the negative's complements too, for a view kept inverted
    int32_t before = imageList.shown;
    imageList.shown = index;
    NameOnStatusLine(index);
    if (view == nullptr && viewerOptions.fit) FitToScreen();
    else LayoutAndRedraw(view != nullptr);   // the failed loads have drawn over the screen
    if (view == nullptr) SlideshowImageShown();
    entry.state = EntryRecognised;
    if (before != index && IsStreamEntry(before)) {
        LeaveStream(before);
        NameOnTitle(index);   // one image fewer
    }
    return status;
}

// Shows the first entry from `from` on, in `direction`, that can be shown. While a
// picture is on screen (`keep`), each file is probed right before its load, also one
// probed before (it may have changed since), so that one that is no image does not take
// the picture away. LoadDone, LoadAborted, or 0 when none could be shown; *released is
// set once a failed load has given up the picture.
int16_t ShowNextShowable(int32_t from, int16_t direction, int keep, int* released, int32_t stop = -1) {
    int32_t count = static_cast<int32_t>(imageList.entries.size());
    for (int32_t i = from; i >= 0 && i < count && i != stop; i += direction) {
        ListEntry& entry = imageList.entries[static_cast<size_t>(i)];
        if (entry.state == EntryLeftOut) continue;
        if (keep || (entry.state == EntryUntried && entry.kind == EntryListed)) {
            int16_t probe = ProbeEntry(i);
            if (probe == ProbeStopped) {
                TakeEsc();
                ReleaseStream(i);
                return LoadAborted;
            }
            if (probe != ProbeImage) {
                if (probe == ProbeNoImage) NotePassedOver(ShownName(EntryPath(i)).c_str(), LoadBadFile);
                PassOverEntry(i, LoadBadFile, probe == ProbeNoImage);
                continue;
            }
        }
        int16_t status = ShowListEntry(i);
        if (status == LoadDone || status == LoadAborted) return status;
        *released = 1;
        PassOverEntry(i, status, 0);
    }
    return 0;
}

// 1 when the entry came from the folder: its path is the folder's, then its own name. An
// ordered list has a folder's files anywhere in it.
bool FromFolder(int32_t index, const std::string& folder) {
    const ListEntry& entry = imageList.entries[static_cast<size_t>(index)];
    const char* path = EntryPath(index);
    size_t length = folder.size();
    return entry.kind == EntryListed && strncmp(path, folder.c_str(), length) == 0 &&
           (folder.back() == '/' || path[length] == '/');
}

// The named folders in which nothing was an image at all, each said once.
void ReportFoldersWithoutImages() {
    int32_t count = static_cast<int32_t>(imageList.entries.size());
    for (const ListedFolder& folder : imageList.folders) {
        bool none = true;
        for (int32_t i = 0; i < count && none; ++i)
            if (FromFolder(i, folder.path)) none = imageList.entries[static_cast<size_t>(i)].noImage != 0;
        if (!none) continue;
        NoteLoadReason("no " IMAGE_FORMAT_NAMES " image in this folder");
        ReportImageLoad(folder.path.c_str(), LoadBadFile);
    }
}

// After a search that began with `before` on screen: 1 when the run ends. When files that
// failed have taken the picture away, the image before comes back as it was seen: in its
// mode, with its view and colours.
int16_t SettleOn(int16_t status, int32_t before, int released, const ShownView& view) {
    if (status == LoadDone) return 0;
    if (status == LoadAborted) {
        imageList.endStatus = LoadAborted;
        return 1;
    }
    if (!released) {
        NameOnTitle(before);   // the same picture; the count may have changed
        return 0;
    }
    int16_t forced = view.forced != 0 && _setvideomode(static_cast<int16_t>(view.mode)) != 0;
    status = LoadListEntry(before, forced ? static_cast<int16_t>(view.mode) : 0, forced, &view);
    if (status == LoadDone) return 0;
    if (status == LoadAborted) imageList.endStatus = LoadAborted;
    else PassOverEntry(before, status, 0);
    return 1;
}

}  // namespace

int16_t ShowListEntry(int32_t index) {
    int16_t status = LoadListEntry(index, 0, 0, nullptr);
    if (status == LoadAborted) imageList.endStatus = LoadAborted;
    return status;
}

int16_t ShowFirstImage(int32_t start) {
    BeginPassingOver();
    int released = 0;
    int16_t status = ShowNextShowable(start, 1, 0, &released);
    if (status == 0 && start > 0) status = ShowNextShowable(start - 1, -1, 0, &released);
    if (status == LoadDone) EndPassingOver();
    if (status != 0) return status;
    ReportFoldersWithoutImages();
    if (imageList.firstFailure != 0) return imageList.firstFailure;
    if (imageList.listingFailure != 0) return imageList.listingFailure;
    return LoadBadFile;
}

int16_t StepImage(int16_t direction) {
    BeginPassingOver();
    int32_t before = imageList.shown;
    if (before < 0) return 0;
    ShownView view = SaveShownView();
    int released = 0;
    int16_t status = ShowNextShowable(before + direction, direction, 1, &released);
    int16_t ends = SettleOn(status, before, released, view);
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
    ShownView view = SaveShownView();
    int released = 0;
    int16_t status = ShowNextShowable(target, direction, 1, &released, direction == away ? -1 : before);
    if (status == 0 && direction == away) status = ShowNextShowable(target - away, static_cast<int16_t>(-away), 1, &released, before);
    int16_t ends = SettleOn(status, before, released, view);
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

    ShownView view = SaveShownView();
    ImageList before = std::move(imageList);
    ListImages(static_cast<int>(names.size()), names.data());
    const ViewerOptions& o = viewerOptions;
    OrderList(o.sort, o.reverse, o.random, o.seeded, o.randomSeed);   // in the order the command line asked for
    int released = 0;
    int16_t status = ShowNextShowable(0, 1, 1, &released);
    if (status == 0) {
        // Nothing dropped can be shown: the list before stays.
        ReportFoldersWithoutImages();
        imageList = std::move(before);
    } else if (before.shown >= 0) {
        // A stream shown before goes with its list.
        std::swap(imageList, before);
        ReleaseStream(imageList.shown);
        std::swap(imageList, before);
    }
    return SettleOn(status, imageList.shown, released, view);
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
        int16_t probe = ProbeEntry(i);
        if (probe != ProbeImage) PassOverEntry(i, LoadBadFile, probe == ProbeNoImage);
    }
    DosPollInput();   // keys and the key script's tokens come between slices
    if (list.probeNext >= count && list.shown >= 0) NameOnTitle(list.shown);   // the count is exact now
    return 1;
}

void RefreshShownName() {
    if (imageList.shown >= 0) NameOnTitle(imageList.shown);
}

int16_t ReloadShownImage() {
    int32_t shown = imageList.shown;
    if (shown < 0) return 0;
    BeginPassingOver();
    // A file that is no image now is said, and the picture stays.
    if (!IsStreamEntry(shown) && ProbeEntry(shown) != ProbeImage) {
        ReportImageLoad(EntryPath(shown), LoadBadFile);
        NotePassedOver(ShownName(EntryPath(shown)).c_str(), LoadBadFile);
        EndPassingOver();
        return 0;
    }
    ShownView view = SaveShownView();
    int16_t forced = view.forced != 0 && _setvideomode(static_cast<int16_t>(view.mode)) != 0;
    imageList.entries[static_cast<size_t>(shown)].damageSaid = 0;   // a new file may be damaged anew
    int16_t status = LoadListEntry(shown, forced ? static_cast<int16_t>(view.mode) : 0, forced, &view);
    if (status == LoadDone) {
        EndPassingOver();
        return 0;
    }
    if (status == LoadAborted) {
        imageList.endStatus = LoadAborted;
        return 1;
    }
    // The picture is gone with the failed load: the next image that can be shown, or the
    // one before.
    PassOverEntry(shown, status, 0);
    int released = 1;
    status = ShowNextShowable(shown + 1, 1, 1, &released);
    if (status == 0) status = ShowNextShowable(shown - 1, -1, 1, &released);
    EndPassingOver();
    if (status == LoadDone) return 0;
    if (status == LoadAborted) imageList.endStatus = LoadAborted;
    return 1;
}
