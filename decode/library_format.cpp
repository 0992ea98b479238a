// The image file read in order for the PNG and JPEG libraries, their colours shown, and
// their rows handed to the load one by one.
#include "decode/library_format.h"

#include <cstring>

#include "image/image_file.h"
#include "image/row_sink.h"
#include "image/row_store.h"
#include "image/true_colour.h"
#include "image/video_mode.h"
#include "platform/graph.h"

namespace {

uint32_t fileOffset = 0;
// What a failed second opening leaves for the next batch.
int16_t pendingStatus = LoadContinue;
// From the header's reading to the first rewind: the decoder waits at its first row.
bool atFirstRow = false;

// A true-colour image's rows as the first pass decoded them, kept for the second when
// DOS memory allows, so that the file is decoded once: red, green, blue, rows top first.
struct KeptRows {
    uint8_t* rows = nullptr;
    uint32_t rowBytes = 0;
    uint16_t count = 0;       // rows kept
    bool replaying = false;   // the second pass takes its rows from here
};
KeptRows kept;

void ReleaseKeptRows() {
    FarFree(kept.rows);
    kept = KeptRows{};
}

// The first pass starts: room for every row, or none.
void KeepRowsOfFirstPass() {
    ReleaseKeptRows();
    uint64_t bytes = 3ull * static_cast<uint32_t>(imageInfo.width) * static_cast<uint32_t>(imageInfo.height);
    if (bytes > UINT32_MAX) return;
    kept.rows = static_cast<uint8_t*>(FarMalloc(static_cast<uint32_t>(bytes)));
    kept.rowBytes = 3u * static_cast<uint32_t>(imageInfo.width);
}

// The row at the current row: from the decoder, kept in the first pass; or, in the
// second, as the first pass kept it. 0 when no row comes.
int16_t NextTrueColourRow(int16_t (*nextRow)(uint8_t* target)) {
    uint8_t* slot = kept.rows != nullptr ? kept.rows + static_cast<size_t>(imageInfo.currentRow) * kept.rowBytes : nullptr;
    if (kept.replaying) {
        if (imageInfo.currentRow >= kept.count) return 0;
        std::memcpy(trueColourRow, slot, kept.rowBytes);
        return 1;
    }
    if (!nextRow(trueColourRow)) return 0;
    if (slot != nullptr && trueColourPass == 1) {
        std::memcpy(slot, trueColourRow, kept.rowBytes);
        kept.count = static_cast<uint16_t>(imageInfo.currentRow + 1);
    }
    return 1;
}

// The rows of one batch, as DeliverLibraryRows says.
LoadStatus DeliverRows(uint16_t rows, int16_t (*nextRow)(uint8_t* target)) {
    bool trueColour = IsTrueColourImage();
    uint8_t* pixels = rowBuffer + RowImageHeader;
    uint16_t stop = static_cast<uint16_t>(imageInfo.currentRow + rows);
    while (imageInfo.currentRow < stop) {
        if (!(trueColour ? NextTrueColourRow(nextRow) : nextRow(pixels))) {
            // The rows from here on hold nothing: colour 0, neither stored nor read.
            LimitRowsToData(0, imageInfo.currentRow, 0);
            return LoadDone;
        }
        if (!DeliverRow(trueColour ? trueColourRow : pixels, imageInfo.rowLength, RowInOrder)) return LoadFailed;
        if (imageInfo.currentRow >= imageInfo.height - 1) {
            ++imageInfo.currentRow;
            return LoadDone;
        }
        ++imageInfo.currentRow;
    }
    return LoadContinue;
}

}  // namespace

void StartImageFileBytes() { fileOffset = 0; }

uint32_t ReadImageFileBytes(uint8_t* target, uint32_t count) {
    uint32_t given = 0;
    while (given < count) {
        uint16_t ask = count - given > 32768 ? 32768 : static_cast<uint16_t>(count - given);
        uint16_t done = ReadImageAt(fileOffset, target + given, ask);
        fileOffset += done;
        given += done;
        if (done < ask) break;
    }
    return given;
}

LoadStatus OpenLibraryImage(OpenLibraryRoutine open) {
    pendingStatus = LoadContinue;
    StartImageFileBytes();
    int16_t status = open(ReadImageFileBytes);
    atFirstRow = status == LoadContinue;
    return status;
}

void TakeLibraryImage(const LibraryPicture& picture, int16_t bits, uint32_t rowBytes) {
    imageInfo.orientation = picture.orientation;
    imageInfo.width = picture.width;
    imageInfo.height = picture.height;
    imageInfo.bitsPerPixel = bits;
    imageInfo.fileRowBytes = static_cast<uint16_t>(rowBytes);   // the low 16 bits of a wide row's
    imageInfo.frameCount = 1;
    imageInfo.modeWidth = picture.width;
    imageInfo.modeHeight = picture.height;
}

void RewindLibraryImage(OpenLibraryRoutine open) {
    imageInfo.currentRow = 0;
    if (atFirstRow) {
        atFirstRow = false;
        if (trueColourPass == 1) KeepRowsOfFirstPass();
        return;
    }
    if (kept.rows != nullptr) {
        kept.replaying = true;
        return;
    }
    StartImageFileBytes();
    pendingStatus = open(ReadImageFileBytes);
}

void ReleaseLibraryImage() {
    ReleaseKeptRows();
    pendingStatus = LoadContinue;
    atFirstRow = false;
}

void ShowLibraryColours(const uint8_t (*colours)[3], uint16_t count) {
    for (uint16_t i = 0; i < count; ++i)
        palette[i] = PaletteEntry{static_cast<uint8_t>(colours[i][0] >> 2), static_cast<uint8_t>(colours[i][1] >> 2),
                                  static_cast<uint8_t>(colours[i][2] >> 2)};
    if (displayInfo.bitsPerPixel == 1) {
        remapTable[0] = 0;
        remapTable[1] = 0x00FFFFFF;
        _remapallpalette(remapTable);
    } else {
        ProgramPalette(static_cast<int16_t>(count));
    }
}

LoadStatus DeliverLibraryRows(uint16_t rows, int16_t (*nextRow)(uint8_t* target), void (*close)()) {
    if (pendingStatus != LoadContinue) return pendingStatus;
    int16_t result = DeliverRows(rows, nextRow);
    if (result != LoadContinue) {
        // The pass is over: the library's memory goes back to DOS, and after the second
        // pass the kept rows too.
        close();
        if (kept.replaying) ReleaseKeptRows();
    }
    return result;
}
