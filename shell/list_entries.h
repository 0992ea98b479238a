#pragma once
// One entry of the list through the load's doors (load/entries.h), for browsing and the
// thumbnail index alike: its probe, its load and its passing over, each with what it
// notes in the list, and the entry's path, shown name and stream copy.
#include <cstdint>
#include <string>

#include "load/entries.h"

// The entry's file probed (ProbeEntryFile, as a folder's file when it came from a
// folder); an image is recognised from now on.
int16_t ProbeEntry(int32_t index);

// Loads the entry's file through the load (LoadEntryFile), in the given mode (0: the
// load chooses), off the screen with offScreen 1. The load's status.
int16_t LoadEntry(int32_t index, int16_t mode, int16_t forced, int16_t offScreen);

// The entry cannot be shown and is passed over from now on: a line on standard error and
// on the status line says why (the reason the probe or the load noted, or the status in
// words), unless it goes quietly, as a folder's file that is no image at all.
void PassOverEntry(int32_t index, int16_t status, int16_t quietly);

// An entry's path in a path buffer; empty when it does not fit, which the load reports
// as a name too long.
void CopyEntryPath(int32_t index, char* buffer);
// The last part of a path, trailing slashes aside; "-" is standard input.
std::string ShownName(const char* path);
// The last part of an entry's path, as the title and the status line name it.
std::string EntryShownName(int32_t index);
// 1 when the entry is a stream's copy (none for index -1).
bool IsStreamEntry(int32_t index);
// A stream's copy is given back; the stream can never be read again.
void ReleaseStream(int32_t index);
