#pragma once
// Start and end of the emulated PC around a program's main routine.
#include <cstdint>

// Reads the DOSPC_* settings, resets the machine and chooses the front end.
void PlatformStart(int argc, char** argv);
// Closes the front end and puts the host terminal back. Safe to call twice.
void PlatformStop();
