#pragma once
// DOS services, interrupt 21h (and the idle call of 2Fh). Host paths pass unchanged.
#include <cstdint>

constexpr uint16_t DosPathMax = 4096;  // the longest path the host takes, NUL included

enum : uint8_t { DosAccessRead = 0, DosAccessWrite = 1, DosAccessReadWrite = 2 };
enum : uint8_t { DosSeekStart = 0, DosSeekCurrent = 1, DosSeekEnd = 2 };

// Each returns 0 on success or a DOS error code. Handles are never 0.
uint16_t DosOpenFile(const char* path, uint8_t access, uint16_t* handle);  // 3Dh
uint16_t DosCreateFile(const char* path, uint16_t* handle);                // 3Ch: create or truncate
uint16_t DosCreateNewFile(const char* path, uint16_t* handle);             // 5Bh: fails when the name exists
                                                                           // (no link is followed)
uint16_t DosReadFile(uint16_t handle, void* buffer, uint16_t count, uint16_t* done);         // 3Fh
uint16_t DosWriteFile(uint16_t handle, const void* data, uint16_t count, uint16_t* done);    // 40h
uint16_t DosSeekFile(uint16_t handle, int32_t offset, uint8_t origin, uint32_t* position);   // 42h
uint16_t DosCloseFile(uint16_t handle);                                    // 3Eh
uint16_t DosDeleteFile(const char* path);                                  // 41h
uint16_t DosFileExists(const char* path);  // 4300h: 1 when the name exists (or access is denied), else 0
enum : uint16_t { DosAttributeReadOnly = 0x01, DosAttributeDirectory = 0x10, DosAttributeArchive = 0x20 };
uint16_t DosGetFileAttributes(const char* path, uint16_t* attributes);  // 4300h: 0 or a DOS error code
// 5900h: the last failing file call in the host's own words ("No such file or directory",
// "not a regular file: ..."); empty after a call that succeeded.
const char* DosExtendedErrorText();

// The program touches no host file it did not make. Files it creates (3Ch, 5Bh) belong
// to it alone: they have no name on the host (a host file of the same name is neither
// truncated nor replaced, only hidden from the program), owner-only, and they vanish when
// the program ends, however it ends. Later opens and the delete of the same path reach
// them through the descriptor held since creation, never through the host path again.
// Host files are opened for reading only, and the delete refuses them (access denied).
//
// An image path that is not a seekable file (a pipe, a FIFO, a character device, or "-",
// standard input) is read once, whole, into a private copy that every later open of the
// path reads; larger streams are refused. ESC stops the reading at once: the open then
// fails with DosErrorStopped, as does every later open of the path, and the ESC stays in
// the keyboard buffer (keys typed before it are dropped). A stream that takes longer than a
// moment shows how much has come on the top line of the text screen ("Reading standard
// input: 1.2 MB"); its waits for data are then the front end's waits for input, where a key
// script goes on. A stream named by a descriptor the program was given ("/dev/fd/63") has
// that descriptor closed once it is read. DosDeleteFile of the path releases the copy.
// Services of this PC, which no DOS has: 1 when the path is such a stream (read, or whose
// reading failed); and, while DosOpenFilesOnly is on, host opens take regular files only,
// refusing anything else without reading it or waiting for it (the previous setting).
uint16_t DosIsStreamCopy(const char* path);
int DosOpenFilesOnly(int on);
constexpr uint32_t DosStreamLimit = 256u << 20;
constexpr int DosFifoWriterWaitMs = 1500;   // how long a FIFO without a writer is given for one
// Not a DOS code: the program's own call failed because the user pressed ESC.
constexpr uint16_t DosErrorStopped = 0x0100;

// Memory blocks (48h, 49h, 4Ah) from the arena that DOSPC_MEMORY_KB sizes. Blocks may
// exceed 64 KB. The C library heap (FarMalloc) draws on the same arena.
uint8_t* DosAllocateMemory(uint32_t paragraphs);  // null when not granted
void DosFreeMemory(uint8_t* block);
uint16_t DosResizeMemory(uint8_t* block, uint32_t paragraphs);  // 0 or an error code
uint32_t DosLargestFreeBlock();                   // paragraphs
void* FarMalloc(uint32_t bytes);                  // null when the arena is short
void FarFree(void* pointer);

// Critical-error interrupt 24h. The routine answers with the action code (0 ignore,
// 1 retry, 2 terminate, 3 fail); on 2 the program ends at once with exit status 83.
using CriticalErrorRoutine = uint8_t (*)();
CriticalErrorRoutine DosGetCriticalErrorVector();           // 3524h
void DosSetCriticalErrorVector(CriticalErrorRoutine routine);  // 2524h

// Runs when the host ends the program from outside (SIGINT, SIGTERM, SIGHUP), before
// the display is put back; it may only delete files.
void DosSetTerminateCleanup(void (*routine)());

uint16_t DosVersion();      // 30h: major in the low byte, minor in the high byte
uint16_t DosTrueVersion();  // 3306h: the same form; 0 when the call is not supported
void DosIdle();             // 2Fh/1680h: release the time slice; the platform may deliver input here
// Between pieces of background work: the front end gathers waiting input without waiting
// for more, and a key script delivers its next token here as at an idle wait.
void DosPollInput();

// 2Fh/168Eh: the program's title, as Windows shows a DOS program's on its window. The
// window shows it before the program's name ("porsche.gif (3 of 12) - viewer"); until a
// program sets one, the file its first argument names stands there.
void DosSetTitle(const char* title);

// Files a person asks the running program to open (dropped on its window), handed over as
// one request of one or more paths; a service of this PC, which no DOS has. The size of
// the waiting request in bytes: its paths one after another, each NUL-terminated, then an
// empty one, as the environment block lists its strings; 0 when none waits.
uint32_t DosOpenRequestSize();
// Copies the waiting request into the buffer and takes it away; the number of paths. 0
// when none waits or it does not fit (it then stays).
uint32_t DosTakeOpenRequest(char* buffer, uint32_t size);
// Whether the program takes requests (1, as at start) or is about to end without taking
// one (0): front ends then refuse drops, and a request already waiting is let go.
void DosAcceptOpenRequests(int accept);

// 714Eh, 714Fh, 71A1h, the long-name find calls: the entries of a directory one a call, in
// the host's order, without "." and "..". The pattern is a directory, "/" and a name in
// which "*" and "?" are wildcards ("pictures/*", as "pictures/*.*", lists every entry).
// Regular files come with the archive attribute; subdirectories, names that start with "."
// (hidden) and every other kind of file (pipes, devices, sockets: system) come only when
// the attributes asked for hold theirs. A link is what it points to; one pointing nowhere
// is left out; an entry that is a link also carries the reparse-point attribute, as long-name
// finds report links. Each returns 0 or a DOS error code: 3 no such directory, 4 too many
// searches open, 5 access denied, 18 no more entries. A search that ends in an error is closed.
enum : uint16_t { DosAttributeHidden = 0x02, DosAttributeSystem = 0x04, DosAttributeLink = 0x400 };
struct DosFindData {
    uint16_t search;       // which search the entry came from, for the next call
    uint16_t attributes;
    char name[256];
};
uint16_t DosFindFirst(const char* pattern, uint16_t attributes, DosFindData* found);
uint16_t DosFindNext(DosFindData* found);
void DosFindClose(uint16_t search);   // for a search given up before its end

// 71A6h, get file information, asked by path (the call itself takes a handle): the time
// of the last write in 100-nanosecond units since 1601, the size, and the volume and
// index that tell one file from another whatever path names it (a link is what it points
// to). 0 or a DOS error code: 2 no such file, 3 no such path, 5 access denied.
struct DosFileInfo {
    uint16_t attributes;    // DosAttributeArchive a regular file, Directory, System the rest
    uint64_t writeTime;
    uint64_t volumeSerial;
    uint64_t fileIndex;
    uint64_t size;          // 0 but for regular files
};
uint16_t DosGetFileInfo(const char* path, DosFileInfo* info);
// 2Ch: the time of day; hundredths of a second since midnight.
uint32_t DosGetTime();

void DosWriteConsole(const char* text, uint16_t length);  // standard output, shown as the BIOS teletype does
int DosPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The C library's unique temporary name: the host's temporary directory, then a
// decimal counter from 2 upward, passed over while taken. 0 when none is free.
int16_t DosTempName(char* buffer, uint16_t size);

// The path of the running program (what the environment block carries behind its end),
// NUL-terminated; the result is its length, 0 when it is not known.
uint16_t DosProgramPath(char* buffer, uint16_t size);
// 4B00h: run a program with a DOS command tail (count byte, text, CR) and the caller's
// environment; waits for it. 0 or a DOS error code.
uint16_t DosExec(const char* path, const uint8_t* commandTail);
[[noreturn]] void DosExit(uint8_t code);  // 4Ch

// Handles 1 and 2 (standard output and error) written straight to the host's streams,
// without showing on the emulated screen and without opening a front end: for usage
// texts and one-line diagnostics.
void DosWriteStandardHandle(uint16_t handle, const char* text, uint16_t length);
// A file name for such a line, as a shell would quote it, so that no byte of it can act
// on the terminal: names of printable characters go out as they are; any other is written
// $'...' with its control bytes, stray bytes and bidirectional-text controls as octal
// escapes (ESC as \033). A name too long for out (size bytes, 16 or more) keeps its
// beginning and its end, joined by "…", and its closing quote.
void DosQuoteName(const char* name, char* out, uint32_t size);
