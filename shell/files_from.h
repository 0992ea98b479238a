#pragma once
// -i FILE: the names of a list read from a file or from standard input ("-"), one a line,
// or, with -0, each ended by a NUL byte, exactly as written (empty names left out).
#include <cstdint>
#include <string>
#include <vector>

// Appends the names the file holds. 0 when it was read; else a DOS error code (2 no such
// file, 5 access denied, DosErrorStopped when ESC stopped standard input), with the reason
// in words in *reason.
uint16_t ReadNamesFrom(const char* path, int nulSeparated, std::vector<std::string>* names, const char** reason);
