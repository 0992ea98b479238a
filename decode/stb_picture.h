#pragma once
// PNG and JPEG pictures decoded whole by stb_image, the reader of the page's build: the
// image file read into DOS memory, and stb_image's own memory drawn from DOS too, so a
// picture too large for the machine fails as it would there.
#include <cstdint>

#include "decode/byte_source.h"
#include "image/image.h"

// The image file from its first byte on, whole, in a block of DOS memory with `spare`
// bytes free after its end (for a decoder that mends the stream); its length in
// *length. Null when DOS memory is short. Given back with FarFree.
uint8_t* ReadWholeImageFile(ReadBytesRoutine read, uint32_t spare, uint32_t* length);

// The picture in bytes[0, length) decoded with `channels` bytes a pixel (1 grey, 2 grey
// and alpha, 3 red, green, blue, 4 with alpha; 16-bit samples cut to their high 8 bits),
// rows top first, in DOS memory given back with FarFree. Null when stb_image fails:
// StbFailure() says why, in stb_image's short words ("bad huffman code"), and
// StbOutOfMemory() is 1 when DOS memory was short or the picture passes the 2 GB that
// stb_image takes.
uint8_t* DecodeStbPicture(const uint8_t* bytes, uint32_t length, int channels);
const char* StbFailure();
uint16_t StbOutOfMemory();
// Notes that DOS memory was short for the format's ("PNG") part ("picture"), with the
// block refused and the memory free: 101.
LoadStatus NoteStbNoMemory(const char* format, const char* what);
