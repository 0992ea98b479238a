#pragma once
// The decoded image, one display pixel (a colour index, or the 2 or 3 bytes of a
// direct-colour mode) per image pixel, rows top first: in one DOS
// memory block when one can be had, else in the work file behind its signature.
#include <cstdint>

#include "image/image.h"

constexpr uint16_t ReadBufferSize = 20484;   // 4 spare bytes, then the read window
constexpr uint16_t ReadWindowSize = 20480;
constexpr uint16_t BatchBufferSize = 65000;
constexpr uint16_t RowImageHeader = 4;       // 16-bit width, 16-bit height of 1
// The row buffers hold at least these many pixels whatever the image; AllocateRowStore
// widens them for wider rows (width + RowBufferSpare pixels, and twice the width for the
// scratch buffer).
constexpr uint16_t RowBufferPixels = 2046;
constexpr uint16_t ScratchBufferPixels = 4092;
constexpr uint16_t RowBufferSpare = 64;
constexpr int16_t MaxImageWidth = 32767;     // the widest row the buffers are sized for
constexpr uint16_t StoreSignatureLength = 5; // "MSTSM"

struct RowStore {
    uint8_t* readBuffer = nullptr;    // ReadBufferSize bytes: the image file's buffer once the load ends
    uint8_t* batchBuffer = nullptr;   // BatchBufferSize bytes, or none
    uint8_t* memoryBlock = nullptr;   // storeSize bytes from DOS, or none
    uint32_t storeSize = 0;           // rowBytes x height + 5
    uint16_t rowsPerBatch = 0;
    uint16_t rowsInBatch = 0;
    uint16_t fileHandle = 0;          // the work file, open for reading after the load
    uint32_t windowStart = 0;         // store offset of the window's first byte
    uint16_t bytesHeld = 0;
    uint16_t position = 0;            // offset in the read buffer of the row last fetched
    uint32_t windowSize = ReadWindowSize;   // the read window's bytes while viewing
    uint16_t rowBytes = 0;            // one row: the row length x the display's bytes a pixel
    uint16_t batchFirstRow = 0;       // the row the batch buffer's first row is
    // Only rows dataFirst to dataEnd - 1 hold data of the file; the others (the rows past
    // the end of a cut-short file) are neither stored nor read, and read as blankColour,
    // as do the rows between them that MarkRowsBlank names.
    uint16_t dataFirst = 0;
    uint16_t dataEnd = 0xFFFF;
    uint8_t blankColour = 0;
};
extern RowStore rowStore;

// Row images: header, then pixels. AllocateRowStore sizes both for the image's rows and
// fills their headers: the row buffer then holds RowImageHeader + width + RowBufferSpare
// bytes at least, the scratch buffer RowImageHeader + 2 x width + RowBufferSpare. Static
// buffers serve rows up to RowBufferPixels; wider ones come from DOS memory.
extern uint8_t* rowBuffer;
extern uint8_t* scratchBuffer;
extern uint32_t rowBufferBytes;       // the room of each, header included
extern uint32_t scratchBufferBytes;
// The pixel room AllocateRowStore gives each buffer for rows of width pixels (0 to
// 32767), for the decoders' header checks before anything is sized.
uint32_t RowBufferRoom(int32_t width);
uint32_t ScratchBufferRoom(int32_t width);

LoadStatus AllocateRowStore();   // 0 or 101
// The row buffers, the true-colour row and (for rows longer than the read window) the
// viewing window sized for rows of width pixels: 0, or 101 with the memory needed in
// the load's reason. Part of AllocateRowStore.
LoadStatus SizeRowBuffers(int16_t width);
// At the end of a load: a row longer than the read window gets the wider window that
// SizeRowBuffers set aside, so that FetchStoredRow returns it whole.
void UseWideReadWindow();
// 1 when this load's rows were too wide for the memory left: the load ends with 101,
// whichever status its decoder gave for the failed sizing.
int16_t RowBuffersRefused();
// Back to the static buffers, the wide ones freed (ReleaseLoad).
void ReleaseRowBuffers();
// At the end of a load: the rows of the memory block that hold data but that no decoder
// stored read as the blank colour from now on, without being cleared (the work file reads
// them as 0 already).
void ClearUndeliveredRows();
// Only rows first to end - 1 hold data; the others read as the display colour `colour`
// and cost nothing, in the memory block and in the work file alike. A later call
// narrows the rows further.
void LimitRowsWithData(uint16_t first, uint16_t end, uint8_t colour);
// Rows first to end - 1 hold no data though rows around them do (rows a bitmap's stream
// steps over): they read as the blank colour and cost nothing, as rows outside the data.
void MarkRowsBlank(uint16_t first, uint16_t end);
// Row `row`, blank until now, holds data from here on: its pixels were written at its
// place by the caller (an animation's screen, drawn on in place).
void TakeBlankRow(uint16_t row);
// 1 when the row holds data, 0 when it reads as the blank colour without being read.
int16_t RowHoldsData(uint16_t row);
// Row `row`'s own place in the memory block, for a decoder that writes rows there and
// hands them to StoreRow in place; nullptr when the rows go to the work file or past
// the last row. The block ends storeSize bytes from memoryBlock.
uint8_t* RowSlot(uint16_t row);
int16_t StoreRow(const uint8_t* row);     // 1 stored, 0 failed
// The rows waiting in the batch buffer written at their place in the work file: 1, or
// 0 with the reason noted when the write failed.
int16_t FlushRowBatch();
int16_t StoreRowAt(const uint8_t* row);   // the same, at the current row
uint8_t* FetchStoredRow(uint16_t rowIndex);
// After the load: row `row` of the store written anew with the row length's bytes of
// pixels (the read window is not refreshed). 1, or 0 when the work file did not take it.
int16_t ReplaceStoredRow(uint16_t row, const uint8_t* pixels);

enum : uint8_t { OpenCreateWrite = 1, OpenAppendWrite = 2 };
uint16_t AppendToFile(const char* path, const uint8_t* data, uint16_t length, uint8_t openMode);
uint16_t WriteFileAt(const char* path, const uint8_t* data, uint32_t position, uint16_t length);
uint16_t WriteHandle(uint16_t handle, const uint8_t* data, uint16_t length);

void ResetRowStore();
