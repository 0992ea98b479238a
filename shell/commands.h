#pragma once
// The command loop: one key or mouse press, one command.
#include <cstdint>

int16_t HandleNextKey();
int16_t SwitchVideoMode(int16_t mode);
// F8's mode after `current`: the Super VGA mode the image takes, or from a Super VGA
// mode the next deeper one of its size (an animation only those of a palette), back to
// the image's own after the deepest. 0 when there is no Super VGA or nothing changes.
int16_t SuperVgaModeAfter(int16_t current);
// The last mode switch by a function key: its mode and the status its reload ended with
// (LoadDone also when the mode was refused and nothing was reloaded).
extern int16_t lastReloadStatus;
extern int16_t lastReloadMode;

// What a key asks for. The key map below is pure, so that it can be tested as a table.
enum ViewCommand : uint8_t {
    CommandNone,
    CommandQuit,
    CommandZoomIn,
    CommandZoomOut,
    CommandFlipHorizontal,
    CommandFlipVertical,
    CommandInvert,
    CommandTurnClockwise,
    CommandTurnCounterClockwise,
    CommandPalette,
    CommandAdjustColour,
    CommandHelp,
    CommandMode6,
    CommandMode17,
    CommandMode13,
    CommandMode14,
    CommandMode18,
    CommandMode19,
    CommandHome,
    CommandScrollUp,
    CommandScrollDown,
    CommandScrollLeft,
    CommandScrollRight,
    CommandPageUp,
    CommandPageDown,
    CommandPageLeft,
    CommandPageRight,
    CommandNextImage,
    CommandPreviousImage,
    CommandDiffusion,
    CommandPauseAnimation,
    CommandFit,
    CommandFirstImage,
    CommandLastImage,
    CommandTenBack,
    CommandTenOn,
    CommandIndex,
    CommandStatusLine,
    CommandSlideshow,
    CommandMark,
    CommandSuperVga,   // F8: the Super VGA mode of the image, then deeper ones
};
const char* ViewCommandName(uint8_t command);

// R, P, G and B by scan code: 'r', 'p', 'g', 'b' whatever character came with them.
uint8_t LetterOfKey(uint8_t scanCode, uint8_t character);
// Dispatch by character code (taken as signed: codes from 128 match nothing).
ViewCommand CharacterCommand(uint8_t character);
// The navigation keys of a quarter-turn view (rotation 1 or 3) as the keys they act as.
uint8_t TurnedKeyCode(uint8_t scanCode, uint8_t shift);
// Dispatch by scan code, after the turn remapping.
ViewCommand ScanCommand(uint8_t scanCode, uint8_t shift);
// 1 when the command of a scan code (or its remapping) depends on Shift or Ctrl.
int16_t KeyNeedsShiftState(uint8_t scanCode);
int16_t ModeOfCommand(ViewCommand command);   // F2 to F7: the video mode, else 0

// The whole map for one key word, as HandleNextKey applies it with the rotation and
// shift state given: the command and the code left in lastKeyCode.
struct KeyCommand {
    ViewCommand command;
    uint8_t lastKeyCode;
};
KeyCommand CommandForKey(uint16_t keyWord, uint8_t shift, uint16_t rotation);
