// stb_image compiled for PNG and JPEG alone, its memory taken from DOS, and the image
// file read whole for it.
#include "decode/stb_picture.h"

#include <climits>
#include <cstring>

#include "image/image.h"
#include "platform/dos.h"

namespace {

uint32_t refusedBytes = 0;
uint16_t outOfMemory = 0;

void* StbAllocate(size_t bytes) {
    void* block = bytes <= UINT32_MAX ? FarMalloc(static_cast<uint32_t>(bytes == 0 ? 1 : bytes)) : nullptr;
    if (block == nullptr) {
        refusedBytes = bytes <= UINT32_MAX ? static_cast<uint32_t>(bytes) : UINT32_MAX;
        outOfMemory = 1;
    }
    return block;
}

// Growth as stb_image asks for it, which says what the block held: a new block and the
// old one given back (the old one kept when DOS has no room for the new).
void* StbReallocate(void* block, size_t held, size_t bytes) {
    void* moved = StbAllocate(bytes);
    if (moved == nullptr) return nullptr;
    if (block != nullptr) {
        std::memcpy(moved, block, held < bytes ? held : bytes);
        FarFree(block);
    }
    return moved;
}

void StbFree(void* block) { FarFree(block); }

}  // namespace

// The library's own code: the scalar IDCT and colour conversion everywhere, so that the
// page and a native build of this path decode alike.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_SIMD
#define STBI_NO_THREAD_LOCALS
#define STBI_MALLOC(bytes) StbAllocate(bytes)
#define STBI_REALLOC_SIZED(block, held, bytes) StbReallocate(block, held, bytes)
#define STBI_FREE(block) StbFree(block)
#include <stb_image.h>   // from /usr/include/stb, a system folder: its own warnings are its own

uint8_t* ReadWholeImageFile(ReadBytesRoutine read, uint32_t spare, uint32_t* length) {
    refusedBytes = 0;
    outOfMemory = 0;
    // A block of the open file's length and one byte more, so that one read finds its
    // end; doubled while more comes (a length that is not this file's).
    uint32_t size = 0;
    uint32_t capacity = imageInfo.fileLength > 0 && imageInfo.fileLength < (1u << 30) ? imageInfo.fileLength + 1 : 65536;
    uint8_t* bytes = nullptr;
    for (;;) {
        uint8_t* grown = static_cast<uint8_t*>(StbReallocate(bytes, size, static_cast<size_t>(capacity) + spare));
        if (grown == nullptr) {
            FarFree(bytes);
            return nullptr;
        }
        bytes = grown;
        uint32_t given = read(bytes + size, capacity - size);
        size += given;
        if (size < capacity) break;
        if (capacity > static_cast<uint32_t>(INT_MAX) / 2) {   // stb_image takes up to 2 GB
            FarFree(bytes);
            refusedBytes = UINT32_MAX;
            outOfMemory = 1;
            return nullptr;
        }
        capacity *= 2;
    }
    *length = size;
    return bytes;
}

uint8_t* DecodeStbPicture(const uint8_t* bytes, uint32_t length, int channels) {
    outOfMemory = 0;
    stbi__g_failure_reason = nullptr;   // stb_image's own: what the last failure said
    int width = 0, height = 0, inFile = 0;
    return stbi_load_from_memory(bytes, static_cast<int>(length), &width, &height, &inFile, channels);
}

const char* StbFailure() { return stbi_failure_reason() != nullptr ? stbi_failure_reason() : "unknown"; }

// stb_image's "too large": a picture of more than 2 GB, which it takes for no memory too.
uint16_t StbOutOfMemory() {
    return outOfMemory || (stbi_failure_reason() != nullptr && std::strcmp(stbi_failure_reason(), "too large") == 0);
}

LoadStatus NoteStbNoMemory(const char* format, const char* what) {
    if (!outOfMemory)
        NoteLoadReason("not enough memory for the %s's %s: stb_image decodes up to 1 GB", format, what);
    else if (refusedBytes >= 1024)
        NoteLoadReason("not enough memory for the %s's %s (a block of %u KB asked for, %u KB of DOS memory free)", format,
                       what, static_cast<unsigned>(refusedBytes / 1024), static_cast<unsigned>(DosLargestFreeBlock() / 64));
    else
        NoteLoadReason("not enough memory for the %s's %s (%u KB of DOS memory free)", format, what,
                       static_cast<unsigned>(DosLargestFreeBlock() / 64));
    return LoadNoMemory;
}
