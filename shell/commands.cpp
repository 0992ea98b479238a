// The command loop: one key or mouse press read, mapped to its command, and run.
#include "shell/commands.h"

#include "decode/gif_animation.h"
#include "index/thumbnail_index.h"
#include "load/load.h"
#include "image/palette_choice.h"
#include "image/svga_modes.h"
#include "image/true_colour.h"
#include "image/video_mode.h"
#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "shell/browse.h"
#include "shell/image_list.h"
#include "shell/marks.h"
#include "shell/playback.h"
#include "view/pointer_zoom.h"
#include "shell/screens.h"
#include "shell/slideshow.h"
#include "shell/viewer.h"
#include "view/fit.h"
#include "view/negative.h"
#include "view/scan_codes.h"
#include "view/status_line.h"
#include "view/view_state.h"
#include "view/zoom_turn.h"

namespace {

constexpr int16_t TenImages = 10;

int16_t ShiftHeld(uint8_t shift) { return (shift & (ShiftRight | ShiftLeft)) != 0; }
int16_t CtrlHeld(uint8_t shift) { return (shift & ShiftCtrl) != 0; }

// The view steps by command; each returns 1 when the view must be drawn again.
int16_t RunViewStep(ViewCommand command) {
    switch (command) {
    case CommandScrollUp: return ScrollUp();
    case CommandScrollDown: return ScrollDown();
    case CommandScrollLeft: return ScrollLeft();
    case CommandScrollRight: return ScrollRight();
    case CommandPageUp: return PageUp();
    case CommandPageDown: return PageDown();
    case CommandPageLeft: return PageLeft();
    case CommandPageRight: return PageRight();
    default: return 0;
    }
}

void Toggle(uint16_t& flag) { flag = static_cast<uint16_t>(flag ^ 1); }

// The palette swatches are on the picture: the key after them that would step to
// another image only closes them, as any key only closes the help screen.
int16_t swatchesShown = 0;

// Runs one command; returns the quit flag.
int16_t RunCommand(ViewCommand command, uint8_t character) {
    ViewState& v = viewState;
    switch (command) {
    case CommandNone: return 0;
    case CommandQuit: return 1;
    case CommandZoomIn: ZoomIn(); return 0;
    case CommandZoomOut: ZoomOut(); return 0;
    case CommandFlipHorizontal: Toggle(v.flipHorizontal); LayoutAndRedraw(0); return 0;
    case CommandFlipVertical: Toggle(v.flipVertical); LayoutAndRedraw(0); return 0;
    case CommandInvert:
        // The negative of colours the viewer chose is in the DAC; of a picture's own
        // palette, in the drawn indices.
        Toggle(v.invert);
        ShowScreenColours();
        LayoutAndRedraw(0);
        return 0;
    case CommandTurnClockwise: TurnClockwise(); return 0;
    case CommandTurnCounterClockwise: TurnCounterClockwise(); return 0;
    case CommandPalette: ShowPaletteSwatches(); swatchesShown = 1; HoldAnimation(); return 0;   // until the next key
    case CommandAdjustColour:
        // R alone loads the image again from its file; with Ctrl or Alt it is a colour key.
        if (character == 'r' && (KeyShiftState() & (ShiftCtrl | ShiftAlt)) == 0) return ReloadShownImage();
        AdjustColour(static_cast<char>(character));
        return 0;
    case CommandMark:
        if (imageList.shown < 0) return 0;
        ToggleMark(imageList.shown);
        RefreshShownName();
        DrawStatusLine();
        return 0;
    case CommandHelp: HoldAnimation(); ShowHelp(); ReleaseAnimationHold(); return 0;
    case CommandPauseAnimation: ToggleAnimationPause(); return 0;
    case CommandHome: StartView(1); return 0;
    case CommandMode6: case CommandMode17: case CommandMode13:
    case CommandMode14: case CommandMode18: case CommandMode19:
        // A reload that does not complete ends the viewer; nothing more is drawn.
        lastReloadMode = ModeOfCommand(command);
        lastReloadStatus = SwitchVideoMode(lastReloadMode);
        if (lastReloadStatus != LoadDone) return 1;
        StartView(0);
        return 0;
    case CommandSuperVga: {
        int16_t mode = SuperVgaModeAfter(static_cast<int16_t>(displayInfo.currentMode));
        if (mode == 0) return 0;   // not a Super VGA, or the image has this mode already
        lastReloadMode = mode;
        lastReloadStatus = SwitchVideoMode(mode);
        if (lastReloadStatus != LoadDone) return 1;
        StartView(0);
        return 0;
    }
    case CommandNextImage: return StepImage(1);
    case CommandPreviousImage: return StepImage(-1);
    case CommandDiffusion:
        // Error diffusion on or off, loaded again in the mode in force as a mode switch
        // loads it: for a paletted image the colour rule reduces, chosen colours with
        // diffusion or the rule; else diffusion on or off for true-colour images.
        if (PaletteChoiceApplies()) {
            Toggle(paletteDiffusion);
        } else {
            Toggle(trueColourDiffusion);
            // An animation whose colours were chosen from its frames is drawn through the
            // same mapping.
            if (!IsTrueColourImage() && !gifAnimation.manyColours) return 0;
        }
        lastReloadMode = static_cast<int16_t>(displayInfo.currentMode);
        lastReloadStatus = LoadImage(lastReloadMode, 1);
        if (lastReloadStatus != LoadDone) return 1;
        StartView(0);
        return 0;
    case CommandFit: FitToScreen(); return 0;
    case CommandFirstImage: return JumpToImage(0, 1);
    case CommandLastImage: return JumpToImage(static_cast<int32_t>(imageList.entries.size()) - 1, -1);
    case CommandTenBack: return JumpToImage(imageList.shown - TenImages, -1);
    case CommandTenOn: return JumpToImage(imageList.shown + TenImages, 1);
    case CommandIndex: return ShowThumbnailIndex();
    case CommandStatusLine:
        statusLine.shown = static_cast<uint16_t>(statusLine.shown ^ 1);
        if (statusLine.shown) DrawStatusLine();
        else ClearStatusLineRoom(), LayoutAndRedraw(0);   // the line's room goes back to the picture
        return 0;
    case CommandSlideshow: ToggleSlideshow(); return 0;
    default:
        if (RunViewStep(command)) LayoutAndRedraw(0);
        return 0;
    }
}

}  // namespace

const char* ViewCommandName(uint8_t command) {
    static const char* const names[] = {
        "None", "Quit", "ZoomIn", "ZoomOut", "FlipHorizontal", "FlipVertical", "Invert",
        "TurnClockwise", "TurnCounterClockwise", "Palette", "AdjustColour", "Help",
        "Mode6", "Mode17", "Mode13", "Mode14", "Mode18", "Mode19", "Home",
        "ScrollUp", "ScrollDown", "ScrollLeft", "ScrollRight",
        "PageUp", "PageDown", "PageLeft", "PageRight", "NextImage", "PreviousImage", "Diffusion",
        "PauseAnimation",
        "Fit", "FirstImage", "LastImage", "TenBack", "TenOn", "Index", "StatusLine", "Slideshow",
        "Mark", "SuperVga",
    };
    return command < sizeof names / sizeof names[0] ? names[command] : "?";
}

// R, P, G and B are told by key position, so Shift, Caps Lock or Alt make no difference: Shift+R
// arrives as 1352h and still gives 'r'. This is why CharacterCommand can do without the capitals
// R, G and B. Other keys keep the character they came with.
uint8_t LetterOfKey(uint8_t scanCode, uint8_t character) {
    switch (scanCode) {
    case ScanR: return 'r';
    case ScanP: return 'p';
    case ScanG: return 'g';
    case ScanB: return 'b';
    default: return character;
    }
}

ViewCommand CharacterCommand(uint8_t character) {
    switch (static_cast<int8_t>(character)) {
    case 27: case 'Q': case 'q': return CommandQuit;
    case '+': return CommandZoomIn;
    case '-': return CommandZoomOut;
    case 'H': case 'h': return CommandFlipHorizontal;
    case 'V': case 'v': return CommandFlipVertical;
    case 'I': case 'i': return CommandInvert;
    case ']': return CommandTurnClockwise;
    case '[': return CommandTurnCounterClockwise;
    case 'P': case 'p': return CommandPalette;
    case 'r': case 'g': case 'b': return CommandAdjustColour;
    case 'D': case 'd': return CommandDiffusion;
    case 'A': case 'a': return CommandPauseAnimation;
    case '/': return CommandFit;
    case 'S': case 's': return CommandStatusLine;
    case 'M': case 'm': return CommandMark;
    default: return CommandNone;
    }
}

// Translates a key for a picture turned by a quarter, where the image's rows run down the screen.
// Up becomes Left, so ScanCommand then answers CommandScrollLeft; Ctrl+Right becomes PgUp and so
// CommandPageUp. Codes without a case pass through unchanged, which keeps function keys, Space and
// Backspace the same in every rotation.
uint8_t TurnedKeyCode(uint8_t scanCode, uint8_t shift) {
    switch (scanCode) {
    case ScanUp: return ScanLeft;
    case ScanDown: return ScanRight;
    case ScanLeft: case ScanCtrlLeft: return CtrlHeld(shift) ? ScanPgDn : ScanDown;
    case ScanRight: case ScanCtrlRight: return CtrlHeld(shift) ? ScanPgUp : ScanUp;
    case ScanPgUp: return ScanDel;
    case ScanPgDn: return ScanTab;
    case ScanEnd: return ScanPgUp;
    case ScanDel: return ScanPgDn;
    case ScanTab: return ShiftHeld(shift) ? ScanPgUp : ScanPgDn;
    default: return scanCode;
    }
}

ViewCommand ScanCommand(uint8_t scanCode, uint8_t shift) {
    switch (scanCode) {
    case ScanTab: return ShiftHeld(shift) ? CommandPageLeft : CommandPageRight;
    case ScanF1: return CommandHelp;
    case ScanF2: return CommandMode6;
    case ScanF3: return CommandMode17;
    case ScanF4: return CommandMode13;
    case ScanF5: return CommandMode14;
    case ScanF6: return CommandMode18;
    case ScanF7: return CommandMode19;
    case ScanHome: return CommandHome;
    case ScanUp: return CommandScrollUp;
    case ScanPgUp: return CommandPageUp;
    case ScanLeft: case ScanCtrlLeft: return CtrlHeld(shift) ? CommandPageLeft : CommandScrollLeft;
    case ScanRight: case ScanCtrlRight: return CtrlHeld(shift) ? CommandPageRight : CommandScrollRight;
    case ScanEnd: return CommandPageRight;
    case ScanDown: return CommandScrollDown;
    case ScanPgDn: return CommandPageDown;
    case ScanDel: return CommandPageLeft;
    case ScanSpace: return CommandNextImage;
    case ScanBackspace: return CommandPreviousImage;
    case ScanCtrlHome: return CommandFirstImage;
    case ScanCtrlEnd: return CommandLastImage;
    case ScanCtrlPgUp: return CommandTenBack;
    case ScanCtrlPgDn: return CommandTenOn;
    case ScanEnter: case ScanKeypadEnter: return CommandIndex;
    case ScanF8: return CommandSuperVga;
    case ScanF9: return CommandSlideshow;
    default: return CommandNone;
    }
}

// These are the keys for which ScanCommand or TurnedKeyCode looks at the shift state;
// HandleNextKey passes 0 for the others without asking the keyboard. A new case that depends on
// Shift or Ctrl must be added here too, or it will see neither as held.
int16_t KeyNeedsShiftState(uint8_t scanCode) {
    return scanCode == ScanTab || scanCode == ScanLeft || scanCode == ScanRight ||
           scanCode == ScanCtrlLeft || scanCode == ScanCtrlRight;
}

int16_t ModeOfCommand(ViewCommand command) {
    switch (command) {
    case CommandMode6: return 6;
    case CommandMode17: return 17;
    case CommandMode13: return 13;
    case CommandMode14: return 14;
    case CommandMode18: return 18;
    case CommandMode19: return 19;
    default: return 0;
    }
}

// Settles a key on one command without running it. The character has the first say and the scan
// code is asked only when the character means nothing, whereas HandleNextKey runs both. Example:
// 4800h with rotation 1 has character 0, Up turns into Left, and the result is CommandScrollLeft
// with scan code 4Bh.
KeyCommand CommandForKey(uint16_t keyWord, uint8_t shift, uint16_t rotation) {
    uint8_t scan = static_cast<uint8_t>(keyWord >> 8);
    uint8_t character = LetterOfKey(scan, static_cast<uint8_t>(keyWord));
    ViewCommand command = CharacterCommand(character);
    if (rotation & 1) scan = TurnedKeyCode(scan, shift);
    if (command == CommandNone) command = ScanCommand(scan, shift);
    return KeyCommand{command, scan};
}

// The quit flag says only that the viewer ends; the status and mode of the last reload by a mode
// key or the diffusion switch are kept here. Image steps record an aborted load in
// imageList.endStatus instead.
int16_t lastReloadStatus = LoadDone;
int16_t lastReloadMode = 0;

int16_t SuperVgaModeAfter(int16_t current) {
    int16_t choice = SuperVgaModeForImage();
    if (choice == 0) return 0;
    // An animation's frames are drawn as colour indices: it keeps to the palette modes.
    int16_t indexedOnly = imageInfo.frameCount > 1 ? 1 : 0;
    int16_t mode = current >= 0x100 ? NextDeeperSuperVgaMode(current, choice, indexedOnly) : choice;
    return mode == current ? 0 : mode;
}

// A refused mode answers LoadDone just as a finished reload does, so RunCommand does not quit but
// goes on to StartView, and the current picture returns to its start view.
int16_t SwitchVideoMode(int16_t mode) {
    if (_setvideomode(mode) == 0) return LoadDone;   // refused: nothing reloaded
    return LoadImage(mode, 1);
}

int16_t HandleNextKey() {
    // Wait for a key or a right-button press, giving up the time slice on every
    // empty turn. A waiting key comes first; a press counted meanwhile ends the next wait.
    // Files dropped on the window are opened while nothing else waits, and the files
    // of folders are probed meanwhile. An animation's frames show as they come due; the
    // idle call then wakes for the next one.
    uint16_t key = 0;
    int16_t mouse = 0;
    for (;;) {
        if (KeyPeek(&key)) break;
        if (mousePresent != 0 && MouseButtonPresses(1) != 0) {
            mouse = 1;
            break;
        }
        int16_t wheelX = 0, wheelY = 0;
        int16_t notches = mousePresent != 0 ? MouseWheelMotion(&wheelX, &wheelY) : 0;
        if (notches != 0) {
            swatchesShown = 0;
            viewState.lastKeyCode = 0;   // no key: a key typed meanwhile stops the drawing
            ZoomAboutPoint(notches, wheelX, wheelY);
            return 0;
        }
        if (DosOpenRequestSize() != 0) {
            swatchesShown = 0;
            return OpenRequestedImages();
        }
        if (ChooseFrameColours()) continue;   // before the folder's probing: the screen is waiting on it
        if (ProbeAhead()) continue;
        if (PlayDueFrame()) continue;
        uint32_t deadline = 0;
        int16_t due = RunDueTimers(&deadline);   // the slideshow's next image, a message's end
        if (due != 0) return due == 2;
        uint32_t frameDue = 0;
        if (NextFrameDue(&frameDue) && (deadline == 0 || static_cast<int32_t>(frameDue - deadline) < 0))
            deadline = frameDue;
        if (deadline != 0) DosIdleUntil(deadline);
        else DosIdle();
    }
    ReleaseAnimationHold();   // the palette shows until this key
    uint8_t character = 27;   // the right button acts as ESC, with scan code 0
    uint8_t scan = 0;
    if (!mouse) {
        key = KeyRead();
        character = static_cast<uint8_t>(key);
        scan = static_cast<uint8_t>(key >> 8);
    }
    ViewState& v = viewState;
    v.lastKeyCode = scan;
    character = LetterOfKey(scan, character);
    ViewCommand step = ScanCommand(scan, 0);
    if (swatchesShown && (step == CommandNextImage || step == CommandPreviousImage)) {
        swatchesShown = 0;
        LayoutAndRedraw(0);
        return 0;
    }
    swatchesShown = 0;
    int16_t quit = RunCommand(CharacterCommand(character), character);

    // Modifiers are read when the command runs, not when the key went down.
    if (v.rotation & 1) {
        uint8_t shift = KeyNeedsShiftState(v.lastKeyCode) ? KeyShiftState() : 0;
        v.lastKeyCode = TurnedKeyCode(v.lastKeyCode, shift);
    }
    uint8_t shift = KeyNeedsShiftState(v.lastKeyCode) ? KeyShiftState() : 0;
    if (RunCommand(ScanCommand(v.lastKeyCode, shift), character)) quit = 1;
    return quit;
}
