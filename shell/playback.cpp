// The timing of an animation's frames over the PC's clock: a frame shows for its delay
// from the moment the one before it was due, so that the frames keep their pace; a
// pause or a hold moves what is due on by as long as it lasted. The colours of frames
// that bring more than the display shows are chosen while the first frame shows.
#include "shell/playback.h"

#include "decode/gif_animation.h"
#include "load/load.h"
#include "platform/clock.h"
#include "shell/image_list.h"
#include "shell/viewer.h"
#include "view/negative.h"
#include "view/view_state.h"

namespace {

// What the command loop keeps to time the frames (milliseconds of the PC's clock), for
// the animation of the load it last saw.
struct GifTiming {
    uint16_t started = 0;    // the first frame's delay is running
    uint16_t paused = 0;     // by the A key
    uint16_t held = 0;       // while the help or the palette shows
    uint32_t dueAt = 0;      // when the next frame shows
    uint32_t stoppedAt = 0;  // when a pause or a hold began
    uint32_t load = 0;       // the load it times (loadsStarted)
};
GifTiming timing;

// The timing of the animation on the screen: a new load starts it afresh.
GifTiming& Timing() {
    if (timing.load != loadsStarted) {
        timing = GifTiming{};
        timing.load = loadsStarted;
    }
    return timing;
}

bool Stopped(const GifTiming& t) { return t.paused || t.held; }

void Stop(uint16_t& flag) {
    GifTiming& t = Timing();
    if (flag) return;
    if (!Stopped(t)) t.stoppedAt = ClockMilliseconds();
    flag = 1;
}

void Go(uint16_t& flag) {
    GifTiming& t = Timing();
    if (!flag) return;
    flag = 0;
    if (!Stopped(t)) t.dueAt += ClockMilliseconds() - t.stoppedAt;
}

// The first frame is on the screen: its delay begins.
void StartFirstDelay(GifTiming& t) {
    t.started = 1;
    t.dueAt = ClockMilliseconds() + gifAnimation.current.delay;
}

}  // namespace

int16_t AnimationShown() { return gifAnimation.frameCount > 1 && gifAnimation.loading == 0; }

int16_t PlayDueFrame() {
    GifAnimation& a = gifAnimation;
    GifTiming& t = Timing();
    if (!a.playing || a.finished) return 0;
    uint32_t now = ClockMilliseconds();
    if (!t.started) {
        StartFirstDelay(t);
        return 0;
    }
    if (a.choosing) return 0;   // the second frame waits for the colours
    if (Stopped(t) || static_cast<int32_t>(now - t.dueAt) < 0) return 0;
    if (AdvanceGifAnimation() == 0) return 0;
    t.dueAt += a.current.delay;
    // Far behind (a slow screen): the next frame counts from now.
    if (static_cast<int32_t>(now - t.dueAt) >= 0) t.dueAt = now + a.current.delay;
    if (a.reportWaiting) {
        a.reportWaiting = 0;
        ReportImageLoad(EntryPath(imageList.shown), 1);
    }
    LayoutAndRedraw(0);
    return 1;
}

int16_t ChooseFrameColours() {
    GifAnimation& a = gifAnimation;
    if (!a.choosing || !a.playing) return 0;
    GifTiming& t = Timing();
    if (t.held) return 0;
    if (!t.started) StartFirstDelay(t);   // the count runs in the first frame's time
    if (CountGifColoursStep()) return 1;
    ShowScreenColours();
    LayoutAndRedraw(0);
    return 1;
}

int16_t NextFrameDue(uint32_t* due) {
    const GifAnimation& a = gifAnimation;
    const GifTiming& t = Timing();
    if (!a.playing || a.finished || !t.started || Stopped(t)) return 0;
    *due = t.dueAt;
    return 1;
}

void ToggleAnimationPause() {
    if (!AnimationShown()) return;
    GifTiming& t = Timing();
    if (t.paused) Go(t.paused);
    else Stop(t.paused);
}

void HoldAnimation() { Stop(Timing().held); }

void ReleaseAnimationHold() { Go(Timing().held); }
