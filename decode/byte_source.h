#pragma once
// How a library decoder is given the image file's bytes: in file order, from a routine
// that reads through the DOS file services (or, for the tests, from memory).
#include <cstdint>

// Gives the next count bytes of the file into target; returns how many it gave, fewer
// than count only at the end of the file or when a read failed.
using ReadBytesRoutine = uint32_t (*)(uint8_t* target, uint32_t count);
