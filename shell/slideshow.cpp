// The slideshow and the status line's passing messages, run by the command loop's wait
// from the PC's clock.
#include "shell/slideshow.h"

#include <cstdio>

#include "platform/clock.h"
#include "shell/browse.h"
#include "shell/image_list.h"
#include "shell/options.h"
#include "view/status_line.h"
#include "view/view_state.h"

Slideshow slideshow;

namespace {

constexpr uint32_t DefaultTenths = 50;
constexpr uint32_t NoticeMilliseconds = 3000;

// Whether a is at or past b on the clock, which wraps after 49 days.
bool Reached(uint32_t now, uint32_t when) { return static_cast<int32_t>(now - when) >= 0; }

}  // namespace

void ResetSlideshow() { slideshow = Slideshow{}; }

void StartSlideshow(uint32_t tenths) {
    slideshow.on = 1;
    slideshow.tenths = tenths;
    statusLine.slideshowTenths = tenths;
    SlideshowImageShown();
}

void StopSlideshow() {
    slideshow.on = 0;
    statusLine.slideshowTenths = 0;
}

void ToggleSlideshow() {
    char text[64];
    if (slideshow.on) {
        StopSlideshow();
        snprintf(text, sizeof text, "slideshow stopped");
    } else {
        StartSlideshow(viewerOptions.slideshowTenths != 0 ? viewerOptions.slideshowTenths : DefaultTenths);
        char seconds[24];
        FormatTenths(slideshow.tenths, seconds, sizeof seconds);
        snprintf(text, sizeof text, "slideshow %s s", seconds);
    }
    ShowStatusMessage(text, NoticeMilliseconds);
}

void SlideshowImageShown() {
    slideshow.deadline = ClockMilliseconds() + slideshow.tenths * 100u;
}

int16_t RunDueTimers(uint32_t* deadline) {
    uint32_t now = ClockMilliseconds();
    *deadline = 0;
    uint32_t until = 0;
    if (StatusMessageUp(&until) && Reached(now, until)) {
        EndStatusMessage();
        return 1;
    }
    if (slideshow.on && Reached(now, slideshow.deadline)) {
        int32_t before = imageList.shown;
        int16_t ends = StepImage(1);
        // From the last image the show goes on with the first that can be shown; with
        // one image it stays, and its interval starts again.
        if (!ends && imageList.shown == before) ends = JumpToImage(0, 1);
        if (ends) return 2;
        if (imageList.shown == before) SlideshowImageShown();
        return 1;
    }
    if (StatusMessageUp(&until)) *deadline = until;
    if (slideshow.on && (*deadline == 0 || !Reached(slideshow.deadline, *deadline))) *deadline = slideshow.deadline;
    return 0;
}
