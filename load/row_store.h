#pragma once
// The decoded image, one display colour index per pixel, rows top first: in one DOS
// memory block when one can be had, else in the work file behind its signature.
#include <cstdint>

constexpr uint16_t ReadBufferSize = 20484;   // 4 spare bytes, then the read window
constexpr uint16_t ReadWindowSize = 20480;
constexpr uint16_t BatchBufferSize = 65000;
constexpr uint16_t RowImageHeader = 4;       // 16-bit width, 16-bit height of 1
constexpr uint16_t RowBufferPixels = 2046;
constexpr uint16_t ScratchBufferPixels = 4092;
constexpr uint16_t StoreSignatureLength = 5; // "MSTSM"

struct RowStore {
    uint8_t* readBuffer = nullptr;    // ReadBufferSize bytes from FarMalloc
    uint8_t* batchBuffer = nullptr;   // BatchBufferSize bytes, or none
    uint8_t* memoryBlock = nullptr;   // storeSize bytes from DOS, or none
    uint32_t storeSize = 0;           // rowLength x height + 5
    uint16_t rowsPerBatch = 0;
    uint16_t rowsInBatch = 0;
    uint16_t fileHandle = 0;          // image file while loading, work file after
    uint32_t windowStart = 0;         // store (or image file) offset of the window's first byte
    uint16_t bytesHeld = 0;
    uint16_t position = 0;            // offset in the read buffer of the row last fetched
    uint8_t* cursor = nullptr;        // next unread byte for the decoders' byte readers
};
extern RowStore rowStore;

// Static row images: header, then pixels. AllocateRowStore fills both headers.
extern uint8_t rowBuffer[RowImageHeader + RowBufferPixels];
extern uint8_t scratchBuffer[RowImageHeader + ScratchBufferPixels];

int16_t OpenImageFile();      // 0, 101, 102 or 103
// The opening work of a decoder that reads by position (BMP, PCX): clears the decoder
// first-call flag, opens the image (any failure: 102, handle 0) and gives its length.
int16_t OpenImageForDecoding(uint32_t* fileLength);
// Reads count bytes of the image file from offset; the number read, 0 when the seek
// or the read fails.
uint16_t ReadImageAt(uint32_t offset, uint8_t* target, uint16_t count);
int16_t AllocateRowStore();   // 0 or 101
// At the end of a load: the rows of the memory block that no decoder stored become
// colour 0 (the work file reads them as 0 already).
void ClearUndeliveredRows();
int16_t StoreRow(const uint8_t* row);     // 1 stored, 0 failed
int16_t StoreRowAt(const uint8_t* row);   // the same, at the current row
uint8_t* FetchStoredRow(uint16_t rowIndex);

enum : uint8_t { OpenCreateWrite = 1, OpenAppendWrite = 2 };
uint16_t AppendToFile(const char* path, const uint8_t* data, uint16_t length, uint8_t openMode);
uint16_t WriteFileAt(const char* path, const uint8_t* data, uint32_t position, uint16_t length);
uint16_t WriteHandle(uint16_t handle, const uint8_t* data, uint16_t length);

void ResetRowStore();
