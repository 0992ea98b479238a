#pragma once
// Moving through the list of images: the first that can be shown, Space and Backspace,
// files dropped on the window, and the window's title naming the image and its place.
// One entry's probe, load and passing over are shell/list_entries.h's.
#include <cstdint>
#include <string>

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

