#pragma once
// Moving through the list of images: the first that can be shown, Space and Backspace,
// files dropped on the window, and the window's title naming the image and its place.
// The probe, the load and the passing over of one entry are the doors the thumbnail
// index goes through too.
#include <cstdint>
#include <string>

// What a probe of an entry found: an image; no image at all (a folder's file left out
// quietly); a file that cannot be read or is no image, with the reason in loadReason;
// ESC during the reading of a stream.
enum : int16_t { ProbeNoImage = 0, ProbeImage = 1, ProbeFailed = 2, ProbeStopped = 3 };

// Tries the format probes on the entry's file; an image is recognised from now on. A
// folder's file is opened only when it is a regular file at that moment (a pipe or a
// device put in its place fails at once, and nothing waits for it); a file named by the
// user may be a stream. A device error fails the call with its reason: the
// critical-error screen is for the image loaded for the user, never for a file merely
// looked at.
int16_t ProbeEntry(int32_t index);

// Loads the entry's file through the load, in the given mode (0: the load chooses), a
// folder's file only while it is a regular file; off the screen (offScreen 1) the screen
// is left as it is, for a picture made in memory. Nothing is drawn; the load's status.
int16_t LoadEntry(int32_t index, int16_t mode, int16_t forced, int16_t offScreen);

// The entry cannot be shown and is passed over from now on: a line on standard error and
// on the status line says why (the reason the probe or the load noted, or the status in
// words), unless it goes quietly, as a folder's file that is no image at all.
void PassOverEntry(int32_t index, int16_t status, int16_t quietly);

// Loads the entry as a fresh start does (mode chosen by the load, start view, no colour
// offsets) and draws it; the load's status. ESC during the load ends the run.
int16_t ShowListEntry(int32_t index);

// Shows the first entry that can be shown, passing over the rest with a line each on
// standard error, from start on (and back from it when nothing after it can be). LoadDone; LoadAborted for ESC during a load; when nothing can be shown,
// the status of the first entry that failed (100 when no image was found at all).
int16_t ShowFirstImage(int32_t start = 0);

// Space (+1) and Backspace (-1): the next entry that can be shown in that direction; at
// the end of the list nothing changes. 1 when the run ends (ESC during the load, or the
// image left behind can no longer be shown), else 0.
int16_t StepImage(int16_t direction);

// Ctrl+Home, Ctrl+End, Ctrl+PgUp and Ctrl+PgDn: the first entry from target on, in
// direction, that can be shown (the target held to the list; back towards the image shown
// when nothing beyond can be); nothing changes at the target itself. 1 when the run ends.
int16_t JumpToImage(int32_t target, int16_t direction);

// Takes the files dropped on the window as the new list and shows its first image. When
// none of them can be shown the list and the picture stay. 1 when the run ends.
int16_t OpenRequestedImages();

// While idle: a few entries of named folders tried with the format probes, so that the
// count in the title becomes exact. 1 when there was something to do.
int16_t ProbeAhead();

// R: the image shown loaded again from its file, for a file that changed, with its view
// (zoom, turn, flips, place, colours, a forced mode). A file that is no image now is said
// and the picture stays; one that fails to load is passed over as a step passes it. 1
// when the run ends.
int16_t ReloadShownImage();
// The title and the status line name the image shown afresh (after a mark).
void RefreshShownName();

// The last part of an entry's path, as the title and the status line name it.
std::string EntryShownName(int32_t index);
