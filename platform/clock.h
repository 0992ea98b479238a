#pragma once
// The PC's clock, for what the program times itself (animation frames, a slideshow):
// milliseconds since the machine started. Host time in the window, the terminal and the
// page; in the headless front end the key script's waits move it, so that a script sees
// the same frames on every machine.
#include <cstdint>

uint32_t ClockMilliseconds();

// The idle call with a deadline: gives up the time slice until input arrives or the clock
// reaches deadline (a value of ClockMilliseconds), whichever comes first.
void DosIdleUntil(uint32_t deadline);

// For the front ends: the headless front end runs the clock itself, moving it on by the
// milliseconds its key script waits.
void UseScriptedClock(int on);
int ScriptedClock();
void AdvanceScriptedClock(uint32_t milliseconds);
void ClockReset();
