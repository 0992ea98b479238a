// The image file read in order for the PNG and JPEG libraries, their colours shown, and
// their rows handed to the load one by one.
#include "decode/library_format.h"

#include "load/colour.h"
#include "load/progress.h"
#include "load/row_store.h"
#include "load/true_colour.h"
#include "load/video_mode.h"
#include "platform/graph.h"

namespace {

uint32_t fileOffset = 0;
// What a failed second opening leaves for the next batch.
int16_t pendingStatus = LoadContinue;
// From the header's reading to the first rewind: the decoder waits at its first row.
bool atFirstRow = false;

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

int16_t OpenLibraryImage(OpenLibraryRoutine open) {
    pendingStatus = LoadContinue;
    StartImageFileBytes();
    int16_t status = open(ReadImageFileBytes);
    atFirstRow = status == LoadContinue;
    return status;
}

void TakeLibraryImage(int16_t width, int16_t height, int16_t bits, uint32_t rowBytes) {
    imageInfo.width = width;
    imageInfo.height = height;
    imageInfo.bitsPerPixel = bits;
    imageInfo.fileRowBytes = static_cast<uint16_t>(rowBytes);   // the low 16 bits of a wide row's
    imageInfo.frameCount = 1;
    imageInfo.modeWidth = width;
    imageInfo.modeHeight = height;
}

void RewindLibraryImage(OpenLibraryRoutine open) {
    imageInfo.currentRow = 0;
    if (atFirstRow) {
        atFirstRow = false;
        return;
    }
    StartImageFileBytes();
    pendingStatus = open(ReadImageFileBytes);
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

int16_t DeliverLibraryRows(uint16_t rows, int16_t (*nextRow)(uint8_t* target)) {
    if (pendingStatus != LoadContinue) return pendingStatus;
    bool trueColour = IsTrueColourImage();
    uint8_t* pixels = rowBuffer + RowImageHeader;
    uint16_t stop = static_cast<uint16_t>(imageInfo.currentRow + rows);
    while (imageInfo.currentRow < stop) {
        if (!nextRow(trueColour ? trueColourRow : pixels)) return LoadDone;
        int16_t result;
        if (trueColour) {
            result = DeliverTrueColourRow(imageInfo.width) ? LoadContinue : LoadFailed;
        } else {
            ReduceRowColours(pixels, static_cast<int16_t>(imageInfo.rowLength));
            result = StoreRow(pixels) ? LoadContinue : LoadFailed;
            ShowProgressRow(rowBuffer, 0, static_cast<int16_t>(imageInfo.currentRow), imageInfo.rowLength);
        }
        if (result != LoadContinue) return result;
        if (imageInfo.currentRow >= imageInfo.height - 1) {
            ++imageInfo.currentRow;
            return LoadDone;
        }
        ++imageInfo.currentRow;
    }
    return LoadContinue;
}
