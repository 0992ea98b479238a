#pragma once
// Hooks for tests of the program and the platform: machine reset, input, faults, screen.
#include <cstdint>
#include <string>

// Puts the whole machine back to its start state (as PlatformStart with the current
// DOSPC_* environment, headless). Tests call it in their fixtures. These two live with
// the front ends (frontends/start.cpp), since they put the headless one in place.
void PlatformResetForTest();

// Replaces the settings (same names as the DOSPC_* variables, without the prefix:
// "ADAPTER", "VIDEO_KB", "MEMORY_KB", "MOUSE", "DOS_VERSION", "KEYS") and resets.
void PlatformConfigureForTest(const char* name, const char* value);

// Faults: the nth (1-based) host read or write from now fails with a device error,
// which enters the critical-error handler; or writes stop after a byte budget (a full disk).
void InjectDeviceError(const char* operation, int nth);   // "read", "write", "open"
void SetDiskSpace(int64_t bytes);                         // -1: unlimited

// The screen: colour index of a pixel in a graphics mode, and the DAC entry.
int ScreenPixelIndex(int x, int y);
uint32_t DacColour(int index);    // 0x00RRGGBB of the 6-bit values as stored (not expanded)
// The screen as a PNG in a new file (0644 less the umask); 1 on success, else 0 with errno:
// EEXIST when the name is taken, by a file or by a link, which stays as it is.
int WriteScreenshot(const char* path);
std::string ConsoleOutput();      // every byte the program wrote to standard output
