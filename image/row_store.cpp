// The row store: the memory block or the work file behind its batch buffer, the row
// buffers sized for the image, and the read window the view fetches rows through.
#include "image/row_store.h"

#include <cstring>

#include "image/image.h"
#include "image/true_colour.h"
#include "image/video_mode.h"
#include "platform/dos.h"

RowStore rowStore;

namespace {

// The buffers of rows up to RowBufferPixels wide; wider rows get one block from DOS
// memory for all three, and a viewing window of their own when they pass the read window.
uint8_t staticRowBuffer[RowImageHeader + RowBufferPixels];
uint8_t staticScratchBuffer[RowImageHeader + ScratchBufferPixels];
uint8_t staticTrueColourRow[3 * (RowBufferPixels + RowBufferSpare)];
uint8_t* wideBuffers = nullptr;
uint8_t* wideWindow = nullptr;
bool rowBuffersRefused = false;

}  // namespace

uint8_t* rowBuffer = staticRowBuffer;
uint8_t* scratchBuffer = staticScratchBuffer;
uint32_t rowBufferBytes = sizeof staticRowBuffer;
uint32_t scratchBufferBytes = sizeof staticScratchBuffer;
uint8_t* trueColourRow = staticTrueColourRow;

namespace {

// The rows of the memory block a load has stored, one bit a row, so that the rows it
// never delivered can be cleared when it ends without clearing the whole block first.
uint8_t rowsStored[32768 / 8];
uint32_t rowsStoredCount = 0;
// Rows between dataFirst and dataEnd that hold no data all the same (the rows an RLE
// delta steps over, the rows an interlaced image never reached): one bit a row, read as
// the blank colour without being stored or read.
uint8_t rowsBlank[32768 / 8];

void MarkRowStored(uint16_t row) {
    if (row >= 32768) return;
    uint8_t bit = static_cast<uint8_t>(1u << (row & 7));
    if (rowsStored[row >> 3] & bit) return;
    rowsStored[row >> 3] |= bit;
    rowsStoredCount++;
}

}  // namespace

void ReleaseRowBuffers() {
    if (wideBuffers != nullptr) FarFree(wideBuffers);
    if (wideWindow != nullptr) FarFree(wideWindow);
    wideBuffers = nullptr;
    wideWindow = nullptr;
    rowBuffer = staticRowBuffer;
    scratchBuffer = staticScratchBuffer;
    trueColourRow = staticTrueColourRow;
    rowBufferBytes = sizeof staticRowBuffer;
    scratchBufferBytes = sizeof staticScratchBuffer;
}

uint32_t RowBufferRoom(int32_t width) {
    uint32_t wide = static_cast<uint32_t>(width > 0 ? width : 0) + RowBufferSpare;
    return wide > RowBufferPixels ? wide : RowBufferPixels;
}

uint32_t ScratchBufferRoom(int32_t width) {
    uint32_t wide = 2 * (static_cast<uint32_t>(width > 0 ? width : 0) + RowBufferSpare);
    return wide > ScratchBufferPixels ? wide : ScratchBufferPixels;
}

LoadStatus SizeRowBuffers(int16_t width) {
    ReleaseRowBuffers();
    // The row buffer takes the view's rows too, which are as wide as the screen, in the
    // display's bytes a pixel.
    uint32_t pixelBytes = static_cast<uint32_t>(DisplayPixelBytes());
    int32_t widest = width > displayInfo.screenWidth ? width : displayInfo.screenWidth;
    uint32_t pixels = widest > 0 ? static_cast<uint32_t>(widest) + RowBufferSpare : RowBufferSpare;
    uint32_t rowBytes = RowImageHeader + pixels * pixelBytes;
    uint32_t scratchBytes = RowImageHeader + 2 * pixels * pixelBytes;
    uint32_t colourBytes = 3 * pixels;
    bool wide = rowBytes > sizeof staticRowBuffer || scratchBytes > sizeof staticScratchBuffer ||
                colourBytes > sizeof staticTrueColourRow;
    uint32_t storedBytes = static_cast<uint32_t>(width > 0 ? width : 0) * pixelBytes;
    uint32_t windowBytes = storedBytes > ReadWindowSize ? RowImageHeader + storedBytes : 0;
    uint32_t needed = (wide ? rowBytes + scratchBytes + colourBytes : 0) + windowBytes;
    if (wide) wideBuffers = static_cast<uint8_t*>(FarMalloc(rowBytes + scratchBytes + colourBytes));
    if (windowBytes != 0) wideWindow = static_cast<uint8_t*>(FarMalloc(windowBytes));
    if ((wide && wideBuffers == nullptr) || (windowBytes != 0 && wideWindow == nullptr)) {
        ReleaseRowBuffers();
        rowBuffersRefused = true;
        NoteLoadReason("not enough memory for rows of %d pixels (%u KB of row buffers needed, %u KB of DOS "
                       "memory free)", width, static_cast<unsigned>((needed + 1023) / 1024),
                       static_cast<unsigned>(DosLargestFreeBlock() / 64u));
        return LoadNoMemory;
    }
    if (wide) {
        rowBuffer = wideBuffers;
        scratchBuffer = wideBuffers + rowBytes;
        trueColourRow = scratchBuffer + scratchBytes;
        rowBufferBytes = rowBytes;
        scratchBufferBytes = scratchBytes;
        memset(wideBuffers, 0, rowBytes + scratchBytes + colourBytes);
    }
    return LoadContinue;
}

void UseWideReadWindow() {
    if (wideWindow == nullptr) return;
    if (rowStore.readBuffer != nullptr) FarFree(rowStore.readBuffer);
    rowStore.readBuffer = wideWindow;
    rowStore.windowSize = rowStore.rowBytes;
    wideWindow = nullptr;
}

int16_t RowBuffersRefused() { return rowBuffersRefused ? 1 : 0; }

void ResetRowStore() {
    rowStore = RowStore{};
    rowBuffersRefused = false;
    memset(rowsStored, 0, sizeof rowsStored);
    memset(rowsBlank, 0, sizeof rowsBlank);
    rowsStoredCount = 0;
}

void ClearUndeliveredRows() {
    if (rowStore.memoryBlock == nullptr || imageInfo.height <= 0) return;
    uint16_t height = static_cast<uint16_t>(imageInfo.height);
    if (rowsStoredCount >= height) return;
    uint16_t end = rowStore.dataEnd < height ? rowStore.dataEnd : height;
    // DOS hands a block over as it finds it: these rows read as the blank colour (0 but
    // for an RLE bitmap's unset colour), as they do from the work file, without being
    // cleared. Eight rows a byte; the rows outside first to end - 1 that a byte's bits
    // take along read as blank already.
    uint16_t first = rowStore.dataFirst;
    for (uint16_t byte = static_cast<uint16_t>(first >> 3); byte < (end + 7u) >> 3; ++byte)
        rowsBlank[byte] = static_cast<uint8_t>(rowsBlank[byte] | ~rowsStored[byte]);
}

void MarkRowsBlank(uint16_t first, uint16_t end) {
    if (end > 32768) end = 32768;
    for (uint16_t row = first; row < end; ++row) rowsBlank[row >> 3] = static_cast<uint8_t>(rowsBlank[row >> 3] | (1u << (row & 7)));
}

void TakeBlankRow(uint16_t row) {
    if (row >= 32768) return;
    rowsBlank[row >> 3] = static_cast<uint8_t>(rowsBlank[row >> 3] & ~(1u << (row & 7)));
    MarkRowStored(row);
}

void LimitRowsWithData(uint16_t first, uint16_t end, uint8_t colour) {
    if (first > rowStore.dataFirst) rowStore.dataFirst = first;
    if (end < rowStore.dataEnd) rowStore.dataEnd = end;
    if (rowStore.dataEnd < rowStore.dataFirst) rowStore.dataEnd = rowStore.dataFirst;
    rowStore.blankColour = colour;
}

int16_t RowHoldsData(uint16_t row) {
    if (row < rowStore.dataFirst || row >= rowStore.dataEnd) return 0;
    return row < 32768 && (rowsBlank[row >> 3] & (1u << (row & 7))) ? 0 : 1;
}

namespace {

void SetRowImageHeader(uint8_t* image, uint16_t width) {
    image[0] = static_cast<uint8_t>(width);
    image[1] = static_cast<uint8_t>(width >> 8);
    image[2] = 1;
    image[3] = 0;
}

// A write that stores fewer bytes than asked (a full disk) is a failure too, so a
// partly written row is never taken for stored.
bool WroteAll(uint16_t written, uint16_t length) { return written != 0 && written == length; }

uint16_t SeekTo(uint16_t handle, int32_t offset, uint8_t origin) {
    uint32_t position = 0;
    return DosSeekFile(handle, offset, origin, &position);
}

uint32_t RowOffset(uint16_t row) {
    return StoreSignatureLength + static_cast<uint32_t>(row) * rowStore.rowBytes;
}

}  // namespace

LoadStatus AllocateRowStore() {
    uint32_t length = static_cast<uint32_t>(imageInfo.rowLength) * static_cast<uint32_t>(DisplayPixelBytes());
    if (length > BatchBufferSize) {
        NoteLoadReason("rows of %d pixels are too wide for a mode of %d bytes a pixel", imageInfo.width,
                       DisplayPixelBytes());
        return LoadNoMemory;
    }
    rowStore.rowBytes = static_cast<uint16_t>(length);
    rowStore.storeSize = length * static_cast<uint32_t>(imageInfo.height) + StoreSignatureLength;
    rowStore.rowsPerBatch = static_cast<uint16_t>(BatchBufferSize / rowStore.rowBytes);

    int16_t shown = displayInfo.screenWidth < imageInfo.width ? displayInfo.screenWidth : imageInfo.width;
    uint16_t width = RowImageWidth(static_cast<uint16_t>(shown));

    if (rowStore.batchBuffer != nullptr) {
        FarFree(rowStore.batchBuffer);
        rowStore.batchBuffer = nullptr;
    }
    if (SizeRowBuffers(imageInfo.width) != LoadContinue) return LoadNoMemory;
    SetRowImageHeader(rowBuffer, width);
    SetRowImageHeader(scratchBuffer, width);
    // A direct-colour display shows a true-colour image's own colours: one pass.
    if (IsTrueColourImage()) trueColourPass = DisplayPixelBytes() == 1 ? 1 : TrueColourDirect;
    else trueColourPass = 0;
    rowStore.memoryBlock = DosAllocateMemory((rowStore.storeSize + 15) / 16);
    if (rowStore.memoryBlock != nullptr) return LoadContinue;
    rowStore.batchBuffer = static_cast<uint8_t*>(FarMalloc(BatchBufferSize));
    if (rowStore.batchBuffer != nullptr) return LoadContinue;
    NoteLoadReason("not enough memory for the image's rows (%u KB) or for its batch buffer (64 KB)",
                   static_cast<unsigned>((rowStore.storeSize + 1023u) / 1024u));
    return LoadNoMemory;
}

uint8_t* RowSlot(uint16_t row) {
    if (rowStore.memoryBlock == nullptr || row >= static_cast<uint16_t>(imageInfo.height)) return nullptr;
    if (rowStore.rowBytes != imageInfo.rowLength) return nullptr;   // pixels wider than a byte
    return rowStore.memoryBlock + RowOffset(row);
}

int16_t FlushRowBatch() {
    if (rowStore.rowsInBatch == 0) return 1;
    uint16_t bytes = static_cast<uint16_t>(rowStore.rowBytes * rowStore.rowsInBatch);
    uint16_t written = WriteFileAt(loadWorkPath, rowStore.batchBuffer, RowOffset(rowStore.batchFirstRow), bytes);
    rowStore.rowsInBatch = 0;
    if (WroteAll(written, bytes)) return 1;
    NoteLoadReason("cannot write the work file: %s", DosExtendedErrorText());
    return 0;
}

int16_t StoreRow(const uint8_t* row) {
    uint16_t length = rowStore.rowBytes;
    uint16_t at = imageInfo.currentRow;
    if (!RowHoldsData(at)) return 1;   // it reads as the blank colour anyway
    if (rowStore.memoryBlock != nullptr) {
        uint8_t* slot = rowStore.memoryBlock + RowOffset(at);
        if (slot != row) memcpy(slot, row, length);   // a row decoded in its slot is only counted
        MarkRowStored(at);
        return 1;
    }
    // Each batch is written at the place of its first row, so rows without data
    // between batches are never written.
    if (rowStore.rowsInBatch != 0 && at != rowStore.batchFirstRow + rowStore.rowsInBatch && FlushRowBatch() == 0)
        return 0;
    if (rowStore.rowsInBatch == 0) rowStore.batchFirstRow = at;
    memcpy(rowStore.batchBuffer + static_cast<uint32_t>(length) * rowStore.rowsInBatch, row, length);
    rowStore.rowsInBatch++;
    if (rowStore.rowsInBatch == rowStore.rowsPerBatch) return FlushRowBatch();
    return 1;
}

int16_t StoreRowAt(const uint8_t* row) {
    uint16_t length = rowStore.rowBytes;
    if (!RowHoldsData(imageInfo.currentRow)) return 1;
    if (rowStore.memoryBlock != nullptr) {
        memcpy(rowStore.memoryBlock + RowOffset(imageInfo.currentRow), row, length);
        MarkRowStored(imageInfo.currentRow);
        return 1;
    }
    uint16_t written = WriteFileAt(loadWorkPath, row, RowOffset(imageInfo.currentRow), length);
    if (WroteAll(written, length)) return 1;
    NoteLoadReason("cannot write the work file: %s", DosExtendedErrorText());
    return 0;
}

uint8_t* FetchStoredRow(uint16_t rowIndex) {
    if (!RowHoldsData(rowIndex)) {
        // A row without data is filled in, not read; the window no longer holds what
        // it held.
        rowStore.bytesHeld = 0;
        rowStore.position = RowImageHeader;
        // Wide pixels (the direct-colour modes) are black there.
        memset(rowStore.readBuffer + RowImageHeader, rowStore.rowBytes > imageInfo.rowLength ? 0 : rowStore.blankColour,
               rowStore.rowBytes);
        return rowStore.readBuffer + rowStore.position;
    }
    uint32_t pos = RowOffset(rowIndex);
    uint32_t end = pos + rowStore.rowBytes;
    if (pos >= rowStore.windowStart && end <= rowStore.windowStart + rowStore.bytesHeld) {
        rowStore.position = static_cast<uint16_t>(pos - rowStore.windowStart + RowImageHeader);
        return rowStore.readBuffer + rowStore.position;
    }
    rowStore.windowStart = pos;
    rowStore.position = RowImageHeader;
    uint8_t* window = rowStore.readBuffer + RowImageHeader;
    if (rowStore.memoryBlock != nullptr) {
        uint32_t left = pos < rowStore.storeSize ? rowStore.storeSize - pos : 0;
        uint32_t count = left < rowStore.windowSize ? left : rowStore.windowSize;
        memcpy(window, rowStore.memoryBlock + pos, count);
        rowStore.bytesHeld = static_cast<uint16_t>(count);
    } else {
        uint16_t count = 0;
        uint16_t size = static_cast<uint16_t>(rowStore.windowSize);
        if (SeekTo(rowStore.fileHandle, static_cast<int32_t>(pos), DosSeekStart) != 0 ||
            DosReadFile(rowStore.fileHandle, window, size, &count) != 0) {
            count = 0;
        }
        rowStore.bytesHeld = count;
        // The rows a load never wrote lie past the end of the work file, or in a gap
        // between rows placed out of order, which the file system reads as zeros: the
        // part of the row that is not there is colour 0. The window still holds only
        // what was read, so the next row refills it.
        if (count < rowStore.rowBytes) memset(window + count, 0, rowStore.rowBytes - count);
    }
    return rowStore.readBuffer + rowStore.position;
}

int16_t ReplaceStoredRow(uint16_t row, const uint8_t* pixels) {
    uint16_t length = imageInfo.rowLength;
    if (rowStore.memoryBlock != nullptr) {
        memcpy(rowStore.memoryBlock + RowOffset(row), pixels, length);
        return 1;
    }
    return WroteAll(WriteFileAt(loadWorkPath, pixels, RowOffset(row), length), length) ? 1 : 0;
}

uint16_t WriteHandle(uint16_t handle, const uint8_t* data, uint16_t length) {
    uint16_t done = 0;
    if (DosWriteFile(handle, data, length, &done) != 0) return 0;
    return done;
}

uint16_t AppendToFile(const char* path, const uint8_t* data, uint16_t length, uint8_t openMode) {
    uint16_t handle = 0;
    // Created or emptied; the DOS layer makes it a file of the program's own, which no
    // host file of the same name is touched for.
    uint16_t error = openMode == OpenCreateWrite ? DosCreateFile(path, &handle)
                                                 : DosOpenFile(path, DosAccessWrite, &handle);
    if (error != 0) return 0;
    uint16_t written = 0;
    if (SeekTo(handle, 0, DosSeekEnd) == 0) written = WriteHandle(handle, data, length);
    if (DosCloseFile(handle) != 0) return 0;
    return written;
}

uint16_t WriteFileAt(const char* path, const uint8_t* data, uint32_t position, uint16_t length) {
    uint16_t handle = 0;
    if (DosOpenFile(path, DosAccessWrite, &handle) != 0) return 0;
    uint16_t written = 0;
    if (SeekTo(handle, static_cast<int32_t>(position), DosSeekStart) == 0) {
        written = WriteHandle(handle, data, length);
    }
    if (DosCloseFile(handle) != 0) return 0;
    return written;
}
