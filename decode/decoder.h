#pragma once
// What every image format answers the load driver: one row of operations a format, all
// formats listed in decoders.cpp. The driver opens the image file, reads the header
// through the format, chooses the video mode, has the colours shown, sizes the store and
// then asks for batches of rows; the format never does any of that itself.
#include <cstdint>

#include "image/image.h"

struct ImageDecoder {
    uint16_t format;       // FormatGif, FormatBmp, ...: the format code of ImageInfo
    uint16_t probeBytes;   // bytes of the file's start the probe reads
    // The probe's test on the first count bytes (count may exceed probeBytes).
    bool (*starts)(const uint8_t* bytes, uint16_t count);
    // The header check of a file other than the one loaded, on its first count bytes
    // (length: the file's, 0xFFFFFFFF for a stream): LoadContinue, or LoadBadFile with
    // the reason noted. Changes no load state.
    LoadStatus (*checkFile)(const char* path, const uint8_t* bytes, uint16_t count, uint32_t length);
    // The image file is open (imageInfo.fileLength set): reads the header into
    // imageInfo (width, height, bitsPerPixel, fileRowBytes, frameCount, modeWidth,
    // modeHeight) and keeps the colours it brings. LoadContinue or the failure.
    LoadStatus (*readHeader)();
    // The video mode is set: the image's colours into the palette and the display.
    // LoadContinue or the failure. The driver refuses a size of 0 or beyond
    // MaxImageWidth after this.
    LoadStatus (*showColours)();
    // The store is sized: back to the first row (again for a true-colour image's second
    // pass).
    void (*rewind)();
    // The next batch of up to `rows` row positions into the row sink: LoadContinue,
    // LoadDone after the last row, or the failure.
    LoadStatus (*decodeRows)(uint16_t rows);
    // The format's working state back to zero (every load's reset).
    void (*reset)();
    // What the format holds beyond the load's buffers (files, memory), given back
    // (every load's release, and the shell's at exit).
    void (*release)();
    // The status a load of this format ends with when its rows cannot be given memory.
    LoadStatus storeRefused;
};

// The decoder of a format code, nullptr for none.
const ImageDecoder* FindDecoder(uint16_t format);
// Every format, in the order the probes try them, ended by one of format FormatNone.
extern const ImageDecoder imageDecoders[];
