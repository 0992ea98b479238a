#pragma once
// Between the DOS file units: the DOS error codes, the failure words kept for the last
// call, the private memory a stream is copied into, and the stream reading itself.
#include <sys/stat.h>

#include <cstdint>

// DOS error codes.
enum : uint16_t {
    ErrorFileNotFound = 2, ErrorPathNotFound = 3, ErrorTooManyFiles = 4, ErrorAccessDenied = 5,
    ErrorInvalidHandle = 6, ErrorSeek = 25, ErrorWriteFault = 29, ErrorReadFault = 30,
    ErrorGeneralFailure = 31, ErrorFileExists = 80,
};

// The DOS error for a host errno, the host's words kept for DosExtendedErrorText; with
// the path, a missing file tells "file not found" from "path not found".
uint16_t DosError(int error, const char* path);
// A DOS error with words of our own.
uint16_t Refuse(uint16_t code, const char* text);
// The last part of a path ("dir/x.gif" is "x.gif").
const char* LastComponent(const char* path);
// Private memory for a copy of a stream: a descriptor, or -1 with errno set.
int CreateCopyFile();
// Reads a stream (a pipe, FIFO, character device, standard input) to its end into a
// private copy, showing its progress when it is slow and stopping at ESC: the copy's
// descriptor, or -1 with the DOS error in *error (DosErrorStopped for ESC). `console`: a
// stream whose writer is there from the start (no moment is given for one to come).
int CopyStream(int source, const struct stat& status, bool console, const char* path, uint16_t* error);
