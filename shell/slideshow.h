#pragma once
// The slideshow (-s SECONDS, F9, wrapping from the last image to the first) and the other things the clock brings to the command
// loop: the next image when an image's interval is over, the end of a passing message on
// the status line.
#include <cstdint>

struct Slideshow {
    uint16_t on = 0;
    uint32_t tenths = 0;     // the interval, in tenths of a second
    uint32_t deadline = 0;   // clock time at which the next image is due
};
extern Slideshow slideshow;

void ResetSlideshow();
void StartSlideshow(uint32_t tenths);
void StopSlideshow();
// F9: starts a show at the command line's interval (5 seconds without one), or stops it.
void ToggleSlideshow();
// An image's load has completed: its interval starts now.
void SlideshowImageShown();

// Runs what is due by the clock; *deadline becomes the clock time of the next thing due,
// 0 when nothing is waiting. 0 when nothing was due, 1 when something ran, 2 when the run
// ends (ESC during the next image's load).
int16_t RunDueTimers(uint32_t* deadline);
