#pragma once
// What PNG and JPEG share as formats of the load: the image file read from its start for
// the library decoders, their colours shown, and the batch loop that hands each decoded
// row to the load.
#include <cstdint>

#include "decode/byte_source.h"
#include "decode/library_picture.h"
#include "image/image.h"

// The image file's bytes in order for a library decoder (a ReadBytesRoutine), through
// ReadImageAt from the offset that StartImageFileBytes put at 0.
uint32_t ReadImageFileBytes(uint8_t* target, uint32_t count);
void StartImageFileBytes();

// A library decoder's opening on the image file from its start (OpenPng, OpenJpeg).
using OpenLibraryRoutine = LoadStatus (*)(ReadBytesRoutine read);
// The header's reading: the decoder opened from the file's start. LoadContinue or the
// failure.
LoadStatus OpenLibraryImage(OpenLibraryRoutine open);
// The header's facts into imageInfo: the picture's size and orientation, the depth (1 to
// 8 for rows of colour indices, 24 for true colour) and the bytes of a row in the file.
void TakeLibraryImage(const LibraryPicture& picture, int16_t bits, uint32_t rowBytes);
// Back to the first row: the first rewind finds the decoder there; the second pass of a
// true-colour image takes the rows the first kept, when DOS memory held them all (width
// x height x 3 bytes, asked for once the store is sized), else opens the decoder again
// from the file's start.
void RewindLibraryImage(OpenLibraryRoutine open);
// The kept rows given back (every load's reset and release).
void ReleaseLibraryImage();

// Puts count colours of 8 bits (red, green, blue) into the palette at 6 bits and shows
// them; on a one-bit display black and white instead, as every format does there.
void ShowLibraryColours(const uint8_t (*colours)[3], uint16_t count);

// Up to `rows` row positions from the current row on: each row that nextRow gives (an
// index a pixel into the row buffer for a paletted image, else red, green, blue into the
// true-colour row) reduced, stored and shown. LoadContinue, LoadDone after the last row
// or once nextRow gives none (the decoder has noted why: the rows so far are shown, the
// rest are colour 0 without being stored), LoadFailed when the store fails, or the
// failure of a second opening. When a pass ends the decoder is closed (close), so its
// memory is free while the picture is viewed.
LoadStatus DeliverLibraryRows(uint16_t rows, int16_t (*nextRow)(uint8_t* target), void (*close)());
