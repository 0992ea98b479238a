#pragma once
// A file's name as the PC's font draws it: quoted as messages quote it (control
// characters and bytes that are not UTF-8 as escapes), so that it keeps to its row, and
// then in the PC's code page: characters it has (é, ß, ½, box and block characters) as
// those, every other character as one "?".
#include <cstdint>

// Writes the drawable form of name into out (size bytes with the ending 0).
void MakeDrawableName(const char* name, char* out, uint16_t size);

// Cuts drawn text to at most columns characters by taking out its middle, marked "~", so
// that names sharing a long beginning or a long ending stay apart.
void CutInTheMiddle(char* text, uint16_t columns);
