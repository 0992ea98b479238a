// The PC's clock: host monotonic time from the machine's start, or the headless front
// end's scripted time.
#include "platform/clock.h"

#include <time.h>

#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/machine.h"

namespace {

struct Clock {
    uint64_t startNanoseconds = 0;
    int scripted = 0;
    uint32_t scriptedMilliseconds = 0;
};
Clock machineClock;

// Monotonic time, so setting the host's date or time does not disturb running deadlines.
uint64_t HostNanoseconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace

// Also switches the scripted clock off and its time back to 0, so UseScriptedClock has to come
// after this.
void ClockReset() {
    machineClock = Clock{};
    machineClock.startNanoseconds = HostNanoseconds();
}

uint32_t ClockMilliseconds() {
    if (machineClock.scripted) return machineClock.scriptedMilliseconds;
    return static_cast<uint32_t>((HostNanoseconds() - machineClock.startNanoseconds) / 1000000u);
}

void UseScriptedClock(int on) { machineClock.scripted = on; }
int ScriptedClock() { return machineClock.scripted; }
void AdvanceScriptedClock(uint32_t milliseconds) { machineClock.scriptedMilliseconds += milliseconds; }

void DosIdleUntil(uint32_t deadline) {
    FrontEnd* frontEnd = ActiveFrontEnd();
    frontEnd->present();
    uint32_t now = ClockMilliseconds();
    // The signed difference survives the 32-bit wrap after about 49 days: deadline 5 and now
    // 0xFFFFFFFB leave 10 ms.
    int32_t left = static_cast<int32_t>(deadline - now);
    if (left <= 0) {
        frontEnd->poll();
        return;
    }
    // One wait is at most a second, so the call can return before a distant deadline; callers
    // check the clock again.
    frontEnd->wait(left > 1000 ? 1000 : left);
}
