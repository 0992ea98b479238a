#pragma once
// What PNG and JPEG share as formats of the load: the image file read from its start for
// the library decoders, their colours shown, and the batch loop that hands each decoded
// row to the load.
#include <cstdint>

#include "load/image.h"

// The image file's bytes in order for a library decoder (a ReadBytesRoutine), through
// ReadImageAt from the offset that StartImageFileBytes put at 0.
uint32_t ReadImageFileBytes(uint8_t* target, uint32_t count);
void StartImageFileBytes();

// Puts count colours of 8 bits (red, green, blue) into the palette at 6 bits and shows
// them; on a one-bit display black and white instead, as every format does there.
void ShowLibraryColours(const uint8_t (*colours)[3], uint16_t count);

// Up to `rows` row positions from the current row on: each row that nextRow gives (an
// index a pixel into the row buffer for a paletted image, else red, green, blue into the
// true-colour row) reduced, stored and shown. LoadContinue, LoadDone after the last row
// or once nextRow gives none (the decoder has noted why: the rows so far are shown),
// LoadFailed when the store fails, or a status that a failed rewind left (pending).
int16_t DeliverLibraryRows(uint16_t rows, int16_t (*nextRow)(uint8_t* target), int16_t pending);
