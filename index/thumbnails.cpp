// Thumbnails made through browsing's probe and load of an entry, off the screen, and kept
// in memory within a bound.
#include "index/thumbnails.h"

#include <algorithm>

#include "load/load.h"
#include "image/row_store.h"
#include "image/video_mode.h"
#include "platform/bios.h"
#include "shell/image_list.h"
#include "shell/list_entries.h"
#include "view/view_state.h"

ThumbnailCache thumbnailCache;

namespace {

// A place for a new thumbnail: a free one while there is room, else the least recently used.
Thumbnail& PlaceFor(int32_t entry) {
    ThumbnailCache& cache = thumbnailCache;
    if (static_cast<int32_t>(cache.kept.size()) < ThumbnailsKept) {
        cache.kept.emplace_back();
    } else {
        size_t oldest = 0;
        for (size_t i = 1; i < cache.kept.size(); ++i)
            if (cache.kept[i].lastUse < cache.kept[oldest].lastUse) oldest = i;
        std::swap(cache.kept[oldest], cache.kept.back());
        cache.kept.back() = Thumbnail{};
    }
    Thumbnail& place = cache.kept.back();
    place.entry = entry;
    place.lastUse = ++cache.uses;
    return place;
}

// The stored image averaged down to w x h: each thumbnail pixel is the mean of the image
// pixels whose centres fall in it. 0 when a key came to wait meanwhile (looked at every
// 64 rows, so that a large picture does not keep it waiting).
int16_t ShrinkStoredImage(Thumbnail& thumbnail, uint16_t w, uint16_t h) {
    int32_t width = viewState.imageWidth, height = viewState.imageHeight;
    thumbnail.width = w;
    thumbnail.height = h;
    thumbnail.rgb.assign(static_cast<size_t>(w) * h * 3, 0);
    // The image columns of thumbnail column x are [columnStart[x], columnStart[x + 1]).
    std::vector<int32_t> columnStart(static_cast<size_t>(w) + 1, width);
    for (int32_t x = width - 1; x >= 0; --x) columnStart[static_cast<size_t>((2 * x + 1) * w / (2 * width))] = x;
    for (int32_t x = w - 1; x >= 0; --x)
        columnStart[static_cast<size_t>(x)] = std::min(columnStart[static_cast<size_t>(x)], columnStart[static_cast<size_t>(x) + 1]);
    // A colour's three 6-bit components side by side in 21 bits each, so that one addition
    // sums a pixel: 21 bits hold 33,000 pixels of 63, and a thumbnail pixel takes at most a
    // few thousand pixels of an image row (the thumbnail keeps the picture's shape).
    uint64_t packed[256];
    for (int i = 0; i < 256; ++i)
        packed[i] = uint64_t{palette[i].red} | uint64_t{palette[i].green} << 21 | uint64_t{palette[i].blue} << 42;
    constexpr uint64_t Field = (1u << 21) - 1;
    std::vector<uint32_t> sums(static_cast<size_t>(w) * 3);
    int32_t row = -1, rowsSummed = 0;
    auto flush = [&]() {
        if (row < 0) return;
        uint8_t* out = thumbnail.rgb.data() + static_cast<size_t>(row) * w * 3;
        for (uint16_t x = 0; x < w; ++x) {
            uint32_t n = static_cast<uint32_t>(columnStart[x + 1u] - columnStart[x]) * static_cast<uint32_t>(rowsSummed);
            if (n == 0) continue;
            // 6-bit components to 8 bits, rounded.
            for (int c = 0; c < 3; ++c) out[x * 3 + c] = static_cast<uint8_t>((sums[x * 3 + c] * 255 / 63 + n / 2) / n);
        }
        std::fill(sums.begin(), sums.end(), 0);
        rowsSummed = 0;
    };
    for (int32_t y = 0; y < height; ++y) {
        uint16_t key = 0;
        if (y % 64 == 63 && KeyPeek(&key)) return 0;
        int32_t target = (2 * y + 1) * h / (2 * height);
        if (target != row) {
            flush();
            row = target;
        }
        if (!RowHoldsData(static_cast<uint16_t>(y))) {
            // A row past the file's data is one colour, neither read nor summed pixel by pixel.
            const PaletteEntry& colour = palette[rowStore.blankColour];
            for (uint16_t x = 0; x < w; ++x) {
                uint32_t n = static_cast<uint32_t>(columnStart[x + 1u] - columnStart[x]);
                uint32_t* out = &sums[x * 3u];
                out[0] += colour.red * n;
                out[1] += colour.green * n;
                out[2] += colour.blue * n;
            }
            rowsSummed++;
            continue;
        }
        const uint8_t* pixels = FetchStoredRow(static_cast<uint16_t>(y));
        for (uint16_t x = 0; x < w; ++x) {
            uint64_t sum = 0;
            for (int32_t i = columnStart[x]; i < columnStart[x + 1u]; ++i) sum += packed[pixels[i]];
            uint32_t* out = &sums[x * 3u];
            out[0] += static_cast<uint32_t>(sum & Field);
            out[1] += static_cast<uint32_t>(sum >> 21 & Field);
            out[2] += static_cast<uint32_t>(sum >> 42);
        }
        rowsSummed++;
    }
    flush();
    return 1;
}

}  // namespace

void ResetThumbnails() { thumbnailCache = ThumbnailCache{}; }

Thumbnail* FindThumbnail(int32_t entry) {
    for (Thumbnail& thumbnail : thumbnailCache.kept)
        if (thumbnail.entry == entry) {
            thumbnail.lastUse = ++thumbnailCache.uses;
            return &thumbnail;
        }
    return nullptr;
}

void NoteThumbnailFailure(int32_t entry, const char* reason) {
    Thumbnail* kept = FindThumbnail(entry);
    Thumbnail& thumbnail = kept != nullptr ? *kept : PlaceFor(entry);
    thumbnail.failed = 1;
    thumbnail.rgb.clear();
    thumbnail.reason = reason;
}

void ThumbnailSize(int32_t width, int32_t height, uint16_t boxWidth, uint16_t boxHeight, uint16_t pixelAspect,
                   uint16_t* thumbWidth, uint16_t* thumbHeight) {
    // On screen the image is width wide and height x 1000 / pixelAspect high; it is
    // shrunk to fit the box and never enlarged.
    int64_t shownHeight = (static_cast<int64_t>(height) * 1000 + pixelAspect / 2) / pixelAspect;
    if (shownHeight < 1) shownHeight = 1;
    int64_t w = width, h = shownHeight;
    if (w > boxWidth) {
        h = (h * boxWidth + w / 2) / w;
        w = boxWidth;
    }
    if (h > boxHeight) {
        w = (w * boxHeight + h / 2) / h;
        h = boxHeight;
    }
    *thumbWidth = static_cast<uint16_t>(w < 1 ? 1 : w);
    *thumbHeight = static_cast<uint16_t>(h < 1 ? 1 : h);
}

int16_t MakeThumbnail(int32_t entry, uint16_t boxWidth, uint16_t boxHeight, uint16_t pixelAspect) {
    const ListEntry& listed = imageList.entries[static_cast<size_t>(entry)];
    if (listed.kind == EntryListed && listed.state == EntryUntried) {
        // A folder's file is probed first, as browsing probes it: one that is no image at
        // all leaves the index as it leaves the list; one that cannot be read is passed
        // over at once with its reason, and its thumbnail says it.
        int16_t probe = ProbeEntry(entry);
        if (probe == ProbeNoImage) {
            PassOverEntry(entry, LoadBadFile, 1);
            return ThumbnailNoImage;
        }
        if (probe != ProbeImage) {
            PassOverEntry(entry, LoadBadFile, 0);
            NoteThumbnailFailure(entry, loadReason[0] != 0 ? loadReason : LoadStatusText(LoadBadFile));
            return ThumbnailMade;
        }
    }
    int16_t status = LoadEntry(entry, 0, 0, 1);
    if (status == LoadAborted) return ThumbnailStopped;
    if (status == LoadDone && viewState.imageWidth != 0 && viewState.imageHeight != 0) {
        // An image that would be shown in the 320 x 200 mode fills the 4:3 screen there: its
        // pixels are 6:5 as tall as wide, and the thumbnail keeps that shape.
        uint16_t aspect = TakesSmallColourMode() ? static_cast<uint16_t>(pixelAspect * 5 / 6) : pixelAspect;
        uint16_t w, h;
        ThumbnailSize(viewState.imageWidth, viewState.imageHeight, boxWidth, boxHeight, aspect, &w, &h);
        Thumbnail made;
        made.entry = entry;
        if (ShrinkStoredImage(made, w, h) == 0) return ThumbnailStopped;
        Thumbnail& thumbnail = PlaceFor(entry);
        uint32_t use = thumbnail.lastUse;
        thumbnail = std::move(made);
        thumbnail.lastUse = use;
        return ThumbnailMade;
    }
    Thumbnail& thumbnail = PlaceFor(entry);
    thumbnail.failed = 1;
    thumbnail.reason = loadReason[0] != 0 ? loadReason : LoadStatusText(status == LoadDone ? int16_t{LoadBadFile} : status);
    return ThumbnailMade;
}
