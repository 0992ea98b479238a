#pragma once
// Playing an animation from the command loop: each frame when it is due on the PC's
// clock, paused by A, held while the help or the palette shows.
#include <cstdint>

// 1 when an animation is on the screen (whether it plays, is paused or has ended).
int16_t AnimationShown();
// Shows the next frame when it is due: 1 when one was drawn.
int16_t PlayDueFrame();
// While the first frame of an animation of more colours than the display shows is on
// the screen, one frame of the count of the frames' colours (keys are answered between);
// after the last the screen is shown in the colours chosen, before the second frame is
// drawn. 1 when there was one to do; 0 when none, or while the palette shows.
int16_t ChooseFrameColours();
// When the next frame is due, while one can come: 1 and *due, else 0.
int16_t NextFrameDue(uint32_t* due);
void ToggleAnimationPause();
// The help and the palette hold the animation while they show; a hold is released once.
void HoldAnimation();
void ReleaseAnimationHold();
