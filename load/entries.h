#pragma once
// The doors to one file of a list, the same for browsing and the thumbnail index: its
// probe and its load, a folder's file opened only while it is a regular file, and no
// critical-error screen for a file merely probed.
#include <cstdint>

// What a probe of a file found: an image; no image at all (a folder's file left out
// quietly); a file that cannot be read or is no image, with the reason in loadReason;
// ESC during the reading of a stream.
enum : int16_t { ProbeNoImage = 0, ProbeImage = 1, ProbeFailed = 2, ProbeStopped = 3 };

// Tries the format probes on the file. A folder's file (listed 1) is opened only when it
// is a regular file at that moment (a pipe or a device put in its place fails at once,
// and nothing waits for it); a file named by the user may be a stream. A device error
// fails the call with its reason: the critical-error screen is for the image loaded for
// the user, never for a file merely looked at.
int16_t ProbeEntryFile(const char* path, int16_t listed);

// Loads the file at loadImagePath through the load, in the given mode (0: the load
// chooses), a folder's file only while it is a regular file; off the screen (offScreen
// 1) the screen is left as it is, for a picture made in memory. Nothing is drawn; the
// load's status.
int16_t LoadEntryFile(int16_t listed, int16_t mode, int16_t forced, int16_t offScreen);
