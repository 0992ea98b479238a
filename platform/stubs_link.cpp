// Temporary: every platform service as a stub, so the tree links while the units are written.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/graph.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/testing.h"

// Answers each call at once with a fixed value or does nothing, so a caller sees files that never
// open, an empty key queue and a blank screen. The exceptions do real work: memory comes from the
// host heap, console text goes to the host's buffered stdout until DosExit flushes it, and glyphs
// are looked up in the linked font table. State lasts between calls only in the critical-error
// routine and the text cells, and no call has to come before another.
extern const uint8_t font8x16[256 * 16];

uint8_t VideoGetMode() { return 3; }
void VideoSetMode(uint8_t) {}
void VideoLoadDacBlock(uint16_t, uint16_t, const uint8_t*) {}
void VideoSetColourRegister(uint16_t, uint8_t, uint8_t, uint8_t) {}
void VideoWriteString(uint8_t, uint8_t, uint8_t, uint8_t, const char*, uint16_t) {}
uint16_t KeyRead() { return 0x011B; }
// Returns 0 and leaves the caller's key word unwritten, so that word means nothing after this
// call.
int16_t KeyPeek(uint16_t*) { return 0; }
uint8_t KeyShiftState() { return 0; }
uint16_t MouseReset() { return 0xFFFF; }
uint16_t MouseButtonPresses(uint16_t) { return 0; }
uint32_t ReadInterruptVector(uint8_t) { return 0; }
uint8_t BiosDataByte(uint16_t) { return 80; }
uint8_t VideoMemoryRead(uint16_t) { return 0; }
void VideoMemoryWrite(uint16_t, uint8_t) {}
void VideoMemoryCopy(uint16_t, const uint8_t*, uint16_t) {}
void PortWrite(uint16_t, uint8_t) {}

uint16_t DosOpenFile(const char*, uint8_t, uint16_t*) { return 2; }
uint16_t DosCreateFile(const char*, uint16_t*) { return 5; }
uint16_t DosCreateNewFile(const char*, uint16_t*) { return 5; }
// The count is cleared before the non-zero result is returned, so a caller that looks only at the
// count sees no bytes moved. The pointer must not be null.
uint16_t DosReadFile(uint16_t, void*, uint16_t, uint16_t* done) { *done = 0; return 6; }
uint16_t DosWriteFile(uint16_t, const void*, uint16_t, uint16_t* done) { *done = 0; return 6; }
uint16_t DosSeekFile(uint16_t, int32_t, uint8_t, uint32_t*) { return 6; }
uint16_t DosCloseFile(uint16_t) { return 6; }
uint16_t DosDeleteFile(const char*) { return 2; }
uint16_t DosFileExists(const char*) { return 0; }
// A paragraph is 16 bytes, so 3 paragraphs ask for 49. The extra byte keeps a request for 0 from
// becoming malloc(0), which may return null.
uint8_t* DosAllocateMemory(uint32_t paragraphs) { return static_cast<uint8_t*>(malloc(paragraphs * 16 + 1)); }
void DosFreeMemory(uint8_t* block) { free(block); }
uint16_t DosResizeMemory(uint8_t*, uint32_t) { return 8; }
uint32_t DosLargestFreeBlock() { return 0xFFFFF; }
void* FarMalloc(uint32_t bytes) { return malloc(bytes + 1); }
void FarFree(void* pointer) { free(pointer); }
// Zero at start as static storage; the getter returns whatever was set last, so saving and
// restoring a routine works.
static CriticalErrorRoutine criticalRoutine;
CriticalErrorRoutine DosGetCriticalErrorVector() { return criticalRoutine; }
void DosSetCriticalErrorVector(CriticalErrorRoutine routine) { criticalRoutine = routine; }
void DosSetTerminateCleanup(void (*)()) {}
uint16_t DosVersion() { return 0x1606; }
uint16_t DosTrueVersion() { return 0x1606; }
void DosIdle() {}
void DosWriteConsole(const char* text, uint16_t length) { fwrite(text, 1, length, stdout); }
int DosPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vprintf(format, args);
    va_end(args);
    return n;
}
int16_t DosTempName(char*, uint16_t) { return 0; }
// With size 0 there is no room even for the terminator, so the buffer is left alone.
uint16_t DosProgramPath(char* buffer, uint16_t size) { if (size) buffer[0] = 0; return 0; }
uint16_t DosExec(const char*, const uint8_t*) { return 2; }
// _exit skips the stdio flush, so text still buffered by DosWriteConsole or DosPrintf would be
// lost without fflush first.
void DosExit(uint8_t code) { fflush(stdout); _exit(code); }

int16_t _setvideomode(int16_t) { return 1; }
videoconfig* _getvideoconfig(videoconfig* config) { memset(config, 0, sizeof *config); return config; }
void _putimage(int16_t, int16_t, const uint8_t*, int16_t) {}
int16_t _grstatus() { return 0; }
int16_t _setcolor(int16_t) { return 0; }
int16_t _setpixel(int16_t, int16_t) { return 0; }
int16_t _rectangle(int16_t, int16_t, int16_t, int16_t, int16_t) { return 1; }
int32_t _remappalette(int16_t, int32_t) { return 0; }
int16_t _remapallpalette(const int32_t*) { return 1; }
void _clearscreen(int16_t) {}
void _settextposition(int16_t, int16_t) {}
void _outtext(const char*) {}
int16_t _settextcolor(int16_t) { return 7; }
int32_t _setbkcolor(int32_t) { return 0; }

// 640 x 400 is 80 x 25 cells of 8 x 16 pixels, matching the cells below. The aspect is that of a
// 4:3 picture: (3 / 400) / (4 / 640) = 1.2.
ScreenShape CurrentScreenShape() { return ScreenShape{640, 400, 1, 1.2}; }
void RenderScreen(uint32_t*) {}
uint32_t ScreenGeneration() { return 0; }
static TextCell cells[80 * 25];
const TextCell* TextScreen() { return cells; }
// Each glyph takes 16 bytes: character 65 starts at 1040, and 255 ends at 4095, the table's last
// byte.
const uint8_t* FontGlyph(uint8_t character) { return font8x16 + character * 16; }
uint32_t TextColour(int) { return 0; }
int KeyboardPush(uint16_t) { return 0; }
void KeyboardSetShiftState(uint8_t) {}
void MousePress(int) {}
FrontEnd* HeadlessFrontEnd() { return nullptr; }

uint16_t PcKeyWord(PcKey, uint8_t, int) { return 0; }
uint16_t CharKeyWord(char, uint8_t) { return 0; }
PcKey PcKeyNamed(const char*) { return PcKey::None; }

void PlatformStart(int, char**) {}
void PlatformStop() {}

void PlatformResetForTest() {}
void PlatformConfigureForTest(const char*, const char*) {}
int QueueKeyScript(const char*) { return 1; }
uint16_t KeyWordOf(const char*, uint8_t*) { return 0; }
void InjectDeviceError(const char*, int) {}
void SetDiskSpace(int64_t) {}
int ScreenPixelIndex(int, int) { return 0; }
uint32_t DacColour(int) { return 0; }
int WriteScreenshot(const char*) { return 0; }
std::string ConsoleOutput() { return ""; }
