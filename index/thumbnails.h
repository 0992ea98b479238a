#pragma once
// Thumbnails of the list's images, made in memory only (no file is written): each image
// loaded off the screen and shrunk by averaging into a box, keeping its shape on a screen
// of the given pixel aspect. At most ThumbnailsKept are held; the least recently used go.
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t ThumbnailsKept = 240;

struct Thumbnail {
    int32_t entry = -1;              // the list entry it shows
    uint16_t width = 0;              // its pixels on the screen
    uint16_t height = 0;
    uint8_t failed = 0;              // the image cannot be shown; reason says why
    std::string reason;
    std::vector<uint8_t> rgb;        // red, green, blue bytes, rows top first
    uint32_t lastUse = 0;
};

struct ThumbnailCache {
    std::vector<Thumbnail> kept;
    uint32_t uses = 0;
};
extern ThumbnailCache thumbnailCache;

void ResetThumbnails();

// The entry's thumbnail when it has been made, else null.
Thumbnail* FindThumbnail(int32_t entry);

enum : int16_t {
    ThumbnailStopped = 0,   // a waiting key stopped the work; it is made again later
    ThumbnailMade = 1,      // made, a failure with its reason included
    ThumbnailNoImage = 2,   // a folder's file that is no image at all: it leaves the index
};
// Makes the entry's thumbnail to fit boxWidth x boxHeight screen pixels, where a screen
// pixel is pixelAspect (x 1000) times as tall as it is wide, through browsing's probe and
// off-screen load of the entry.
int16_t MakeThumbnail(int32_t entry, uint16_t boxWidth, uint16_t boxHeight, uint16_t pixelAspect);

// The entry cannot be shown after all (its load for the screen failed): a crossed frame
// with the reason from now on.
void NoteThumbnailFailure(int32_t entry, const char* reason);

// The thumbnail's size in the box for an image of width x height.
void ThumbnailSize(int32_t width, int32_t height, uint16_t boxWidth, uint16_t boxHeight, uint16_t pixelAspect,
                   uint16_t* thumbWidth, uint16_t* thumbHeight);
