// An animation's logical screen, held in the row store: its rows read and written, its
// clearing to black, its mapping to newly chosen colours, the rectangle a frame covers
// kept and disposed of, and each row of a frame drawn onto the screen's row through the
// row sink.
#include <cstring>

#include "decode/gif.h"
#include "decode/gif_animation.h"
#include "image/colour_choice.h"
#include "image/image.h"
#include "image/row_sink.h"
#include "image/row_store.h"
#include "image/video_mode.h"
#include "platform/dos.h"

namespace {

uint16_t Clipped(uint16_t start, uint16_t length, uint16_t limit) {
    if (start >= limit) return 0;
    return length < limit - start ? length : static_cast<uint16_t>(limit - start);
}

uint8_t canvasRow[65536];
uint8_t savedRow[65536];   // a row of the saved rectangle read back from the work file

uint32_t CanvasOffset(uint16_t y) { return StoreSignatureLength + static_cast<uint32_t>(y) * imageInfo.rowLength; }

// Row y of the screen, to read and change; from the work file into canvasRow. A row no
// frame has drawn on since the screen was cleared is black, and is not read: in the
// memory block it is made black in place and holds data from then on.
uint8_t* CanvasRow(uint16_t y) {
    if (!RowHoldsData(y)) {
        uint8_t* row = rowStore.memoryBlock != nullptr ? rowStore.memoryBlock + CanvasOffset(y) : canvasRow;
        memset(row, gifAnimation.black, imageInfo.rowLength);
        if (rowStore.memoryBlock != nullptr) TakeBlankRow(y);
        return row;
    }
    if (rowStore.memoryBlock != nullptr) return rowStore.memoryBlock + CanvasOffset(y);
    uint16_t handle = gifAnimation.canvasHandle;
    uint16_t done = 0;
    if (DosSeekFile(handle, static_cast<int32_t>(CanvasOffset(y)), DosSeekStart, nullptr) != 0 ||
        DosReadFile(handle, canvasRow, imageInfo.rowLength, &done) != 0)
        done = 0;
    if (done < imageInfo.rowLength) memset(canvasRow + done, gifAnimation.black, imageInfo.rowLength - done);
    return canvasRow;
}

// Row y back into the store after CanvasRow. 1, or 0 when the work file failed.
int16_t PutCanvasRow(uint16_t y) {
    if (rowStore.memoryBlock != nullptr) return 1;
    uint16_t done = 0;
    if (DosSeekFile(gifAnimation.canvasHandle, static_cast<int32_t>(CanvasOffset(y)), DosSeekStart, nullptr) != 0 ||
        DosWriteFile(gifAnimation.canvasHandle, canvasRow, imageInfo.rowLength, &done) != 0 ||
        done != imageInfo.rowLength) {
        NoteLoadReason("cannot write the work file: %s", DosExtendedErrorText());
        return 0;
    }
    TakeBlankRow(y);
    return 1;
}

}  // namespace

int16_t ClearCanvas() {
    // Every row of the screen reads as black without being written: a frame's rows are
    // made black as it first draws on them, so a large screen of small frames costs
    // what its frames cover.
    rowStore.blankColour = gifAnimation.black;
    MarkRowsBlank(0, gifAnimation.screenHeight);
    return 1;
}

int16_t MapCanvasColours(const uint8_t* colours, int16_t diffuse) {
    GifAnimation& a = gifAnimation;
    static uint8_t rgb[3u * 65536];
    BeginColourMapping(static_cast<int16_t>(a.screenWidth), diffuse);
    int16_t ok = 1;
    for (uint16_t y = 0; y < a.screenHeight && ok; ++y) {
        uint8_t* row = CanvasRow(y);
        for (uint16_t x = 0; x < a.screenWidth; ++x) memcpy(rgb + 3u * x, colours + 3u * row[x], 3);
        MapColourRow(rgb, row, static_cast<int16_t>(a.screenWidth));
        ok = PutCanvasRow(y);
    }
    rowStore.bytesHeld = 0;   // the store's window no longer shows the screen as it is
    return ok;
}

namespace {

// The rows the current frame covers, as a rectangle clipped to the screen.
void FrameRectangle(const GifFrame& f, uint16_t* width, uint16_t* height) {
    *width = Clipped(f.left, f.width, gifAnimation.screenWidth);
    *height = Clipped(f.top, f.height, gifAnimation.screenHeight);
}

}  // namespace

void DropSaved() {
    GifAnimation& a = gifAnimation;
    if (a.saved != nullptr) {
        FarFree(a.saved);
        a.saved = nullptr;
    }
    a.savedInFile = 0;
}

namespace {

// Saved rectangles up to this size are held in memory; larger ones in the work file, so
// that a frame as large as a large screen does not take as much memory again.
constexpr uint32_t SavedInMemoryLimit = 4u * 1024 * 1024;

// Where row y of the saved rectangle lies in the work file: past the screen's rows.
int32_t SavedRowOffset(uint16_t y) {
    const GifAnimation& a = gifAnimation;
    return static_cast<int32_t>(CanvasOffset(a.screenHeight) + static_cast<uint32_t>(y) * a.savedWidth);
}

// The saved rectangle into the work file, its rows read from the screen; 1, or 0 when
// the work file cannot be opened or written.
int16_t SaveRectangleInFile(const GifFrame& f) {
    GifAnimation& a = gifAnimation;
    if (a.canvasHandle == 0 && DosOpenFile(loadWorkPath, DosAccessReadWrite, &a.canvasHandle) != 0) {
        a.canvasHandle = 0;
        return 0;
    }
    for (uint16_t y = 0; y < a.savedHeight; ++y) {
        const uint8_t* row = CanvasRow(static_cast<uint16_t>(f.top + y)) + f.left;
        uint16_t done = 0;
        if (DosSeekFile(a.canvasHandle, SavedRowOffset(y), DosSeekStart, nullptr) != 0 ||
            DosWriteFile(a.canvasHandle, row, a.savedWidth, &done) != 0 || done != a.savedWidth)
            return 0;
    }
    return 1;
}

// Row y of the saved rectangle from the work file into savedRow; 1, or 0 when it cannot be read.
int16_t ReadSavedRow(uint16_t y) {
    GifAnimation& a = gifAnimation;
    uint16_t done = 0;
    return DosSeekFile(a.canvasHandle, SavedRowOffset(y), DosSeekStart, nullptr) == 0 &&
           DosReadFile(a.canvasHandle, savedRow, a.savedWidth, &done) == 0 && done == a.savedWidth;
}

}  // namespace

void SaveRectangle(const GifFrame& f) {
    GifAnimation& a = gifAnimation;
    DropSaved();
    uint16_t width, height;
    FrameRectangle(f, &width, &height);
    if (width == 0 || height == 0) return;
    a.savedLeft = f.left;
    a.savedTop = f.top;
    a.savedWidth = width;
    a.savedHeight = height;
    uint32_t bytes = static_cast<uint32_t>(width) * height;
    if (bytes <= SavedInMemoryLimit) a.saved = static_cast<uint8_t*>(FarMalloc(bytes));
    if (a.saved == nullptr) {
        a.savedInFile = SaveRectangleInFile(f);
        return;
    }
    for (uint16_t y = 0; y < height; ++y)
        memcpy(a.saved + static_cast<uint32_t>(y) * width, CanvasRow(static_cast<uint16_t>(f.top + y)) + f.left, width);
}

int16_t DisposeFrame(const GifFrame& f) {
    GifAnimation& a = gifAnimation;
    int16_t ok = 1;
    if (f.disposal == 2) {
        uint16_t width, height;
        FrameRectangle(f, &width, &height);
        for (uint16_t y = 0; y < height && ok; ++y) {
            uint16_t row = static_cast<uint16_t>(f.top + y);
            memset(CanvasRow(row) + f.left, a.black, width);
            ok = PutCanvasRow(row);
        }
    } else if (f.disposal == 3 && (a.saved != nullptr || a.savedInFile)) {
        for (uint16_t y = 0; y < a.savedHeight && ok; ++y) {
            uint16_t row = static_cast<uint16_t>(a.savedTop + y);
            const uint8_t* saved = savedRow;
            if (a.saved != nullptr) saved = a.saved + static_cast<uint32_t>(y) * a.savedWidth;
            else if (ReadSavedRow(y) == 0) break;   // what was kept cannot be read back: the frame stays
            memcpy(CanvasRow(row) + a.savedLeft, saved, a.savedWidth);
            ok = PutCanvasRow(row);
        }
    }
    DropSaved();
    return ok;
}

int16_t CompositeGifRow(const uint8_t* pixels, uint16_t count, uint16_t frameRow) {
    GifAnimation& a = gifAnimation;
    const GifFrame& f = a.current;
    if (a.countingPixels) {
        CountFrameRow(pixels, count, frameRow);
        return 1;
    }
    uint16_t y = static_cast<uint16_t>(f.top + frameRow);
    if (f.top + frameRow >= a.screenHeight) return 1;
    uint16_t n = Clipped(f.left, count, a.screenWidth);
    if (n == 0) return 1;
    FrameRowTarget target;
    target.canvas = CanvasRow(y) + f.left;
    target.left = static_cast<int16_t>(f.left);
    target.y = static_cast<int16_t>(y);
    target.shown = n;
    target.transparent = f.transparent;
    // The strings of a frame without a transparent colour hold display indices already.
    target.map = gifState.rootMap == a.frameMap ? nullptr : a.frameMap;
    target.colours = a.diffusing ? a.frameColours : nullptr;
    target.progress = a.loading;
    DeliverFrameRow(pixels, count, target);
    return PutCanvasRow(y);
}

