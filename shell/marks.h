#pragma once
// Marks: M marks or unmarks the image shown (or the index's selected cell), and -o prints
// the marked names when the program ends, exactly as they were given, one a line (ended
// by NUL with -0).
#include <cstdint>

void ResetMarks();
// Marks the entry, or unmarks it when it is marked; 1 when it is marked now.
int16_t ToggleMark(int32_t index);
int16_t IsMarked(int32_t index);
// "  marked" for a marked entry, as the status line says it after the place; else "".
const char* MarkNote(int32_t index);
// The marked names on standard output: the current list's in its order, then those of
// lists that files dropped on the window replaced, in the order they were marked. A name
// holding a line feed cannot be told apart in lines: without -0 it is left out, with a
// warning on standard error that names it quoted.
void PrintMarkedNames(int nulSeparated);
