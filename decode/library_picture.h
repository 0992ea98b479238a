#pragma once
// What a library decoder (PNG, JPEG) knows of its picture and how far it has come: the
// part of its state that both decoders keep alike.
#include <cstdint>

#include "decode/byte_source.h"

struct LibraryPicture {
    ReadBytesRoutine read = nullptr;   // the image file's bytes in order
    int16_t width = 0;
    int16_t height = 0;
    uint16_t orientation = 1;          // from the Exif data, 1 to 8
    uint16_t nextRow = 0;              // the row the decoder delivers next
    uint16_t failed = 0;               // 1: the stream failed; no row comes after
};
