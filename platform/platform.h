#pragma once
// Start and end of the emulated PC around a program's main routine.
#include <cstdint>

// Reads the DOSPC_* settings, resets the machine and chooses the front end; a program
// that only writes to the console may name the display it wants when DOSPC_DISPLAY is unset.
void PlatformStart(int argc, char** argv, const char* defaultDisplay = nullptr);
// Closes the front end and puts the host terminal back. Safe to call twice.
void PlatformStop();
