#pragma once
// The code-by-code GIF LZW decoder, kept beside the tests as the reference that the
// program's batch and in-place loops are compared with. It shares the program's table,
// code reader and row completion.
#include <cstdint>

// One code, a clear code together with the code behind it: 1 go on (also at the image's
// end, which gifState.endFlag then tells), 0 failure.
int16_t DecodeGifCode(uint16_t minimumCodeSize, int16_t height);
// Adds the string of previousCode followed by the first pixel of code.
void AddLzwEntry(int16_t code, int16_t previousCode);
// Unwinds the string of code into the rows: PutGifPixels' result.
int16_t EmitLzwString(int16_t code, int16_t height);
// Places count pixels into the rows: 1, or 0 when storing a completed row failed.
int16_t PutGifPixels(const uint8_t* pixels, uint16_t count, int16_t height);
