#pragma once
// The image file as the decoders and the animation read it: one handle and one window
// of the file in the read buffer, read a byte at a time, at an offset, or as a run of
// bytes inside the window. Only the image file is read through it; the row store keeps
// its own window on the stored rows.
#include <cstdint>

#include "image/image.h"

struct ImageFile {
    uint16_t handle = 0;
    uint8_t* buffer = nullptr;    // ReadBufferSize bytes; the window is its first ReadWindowSize
    uint32_t windowStart = 0;     // file offset of buffer[0]
    uint16_t held = 0;            // valid bytes in the window
    uint16_t position = 0;        // index of the next unread byte
    uint8_t* cursor = nullptr;    // buffer + position
    uint16_t kept = 0;            // 1: the file stays open after the load (an animation's frames)
};
extern ImageFile imageFile;

// The buffers of loading (the read buffer, and the batch buffer for the store) and the
// image file opened at its start, its length in imageInfo.fileLength: 0, 101, 102 or 103.
LoadStatus OpenImageFile();
// The handle closed and the read buffer kept for the row store (the end of a load).
void CloseImageFile();
// The file closed and the buffer freed (a load's release).
void ReleaseImageFile();

int16_t RefillImageWindow();   // the slow path of ReadImageByte
// The window moved on to the bytes after those it holds: the number now held.
uint16_t NextImageWindow();
// The next byte of the image file (0..255), or -1 at its end (sticky).
inline int16_t ReadImageByte() {
    if (imageFile.position < imageFile.held) {
        ++imageFile.position;
        return *imageFile.cursor++;
    }
    return RefillImageWindow();
}
int16_t ReadImageWord();                  // little-endian; the end of the file not tested
int16_t ExpectImageByte(int16_t value);   // 1 when the next byte equals value
// Passes over count bytes; 0 when the file ends first.
int16_t SkipImageBytes(uint16_t count);
// The file offset of the next byte, and the next byte put at offset (the window kept
// where it holds it).
uint32_t ImageReaderOffset();
void SeekImageReader(uint32_t offset);
// Reads count bytes from offset into target, past the window (which it empties when
// target lies in the read buffer): the number read, 0 when the seek or the read fails.
uint16_t ReadImageAt(uint32_t offset, uint8_t* target, uint16_t count);
// The window refilled with up to `count` bytes from `start`: the bytes read.
uint16_t FillImageWindow(uint32_t start, uint16_t count);

// The reader lent for a while to another file (the header check of a file the load
// does not decode), the image's own reader set aside untouched: the window starts with
// the file's first count bytes as already read, and the file is opened only when a
// forward read passes them. ReturnImageReader closes it and gives the image its reader
// back.
void LendImageReader(const char* path, const uint8_t* bytes, uint16_t count);
void ReturnImageReader();
