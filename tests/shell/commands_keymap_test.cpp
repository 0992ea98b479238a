// The key map of the command loop: (key word, shift state, rotation) -> command.
#include <gtest/gtest.h>

#include "platform/bios.h"
#include "shell/commands.h"

namespace {

// Feeds key words to the key map and checks what comes back, with no fixture, image or screen
// behind the calls. One table covers CommandForKey: a loop passes each row's key word, shift state
// and rotation, then compares the returned command and key code with the row. Two shorter tests
// cover ModeOfCommand, which turns a command into a video mode, and LetterOfKey, which settles the
// character a key stands for.
constexpr uint8_t None = 0, Shift = ShiftLeft, RShift = ShiftRight, Ctrl = ShiftCtrl, Alt = ShiftAlt;

// Neither half of the key word is enough alone: Backspace is 0x0E08 and Ctrl+H is 0x2308, the same
// character 08h from two keys, and only the first steps back an image.
struct KeyCase {
    const char* key;
    uint16_t word;      // scan code high, character low
    uint8_t shift;
    uint16_t rotation;
    ViewCommand want;
    // Equals the high byte of word unless a quarter turn swaps a navigation key for another; then
    // it is the scan code of the key acted for. Up is 0x4800, and with rotation 1 the row expects
    // 0x4B, the code of Left.
    uint8_t lastKeyCode;
};

// Rows that look alike pin down which input decides. Word 0x7400 pages right with Ctrl held but
// scrolls right without it, so the shift state counts as well as the scan code. End and Tab both
// page right upright, yet in a quarter turn End pages up and Tab pages down, so neither can be
// mapped through the other. PgDn with rotation 3 acts as Tab, 0x0F, and Shift then makes that page
// left.
const KeyCase keyCases[] = {
    // Commands by character.
    {"Esc", 0x011B, None, 0, CommandQuit, 0x01},
    {"Ctrl+[", 0x1A1B, Ctrl, 0, CommandQuit, 0x1A},
    {"+", 0x0D2B, Shift, 0, CommandZoomIn, 0x0D},
    {"KP+", 0x4E2B, None, 0, CommandZoomIn, 0x4E},
    {"-", 0x0C2D, None, 0, CommandZoomOut, 0x0C},
    {"KP-", 0x4A2D, None, 1, CommandZoomOut, 0x4A},
    {"h", 0x2368, None, 0, CommandFlipHorizontal, 0x23},
    {"H", 0x2348, Shift, 0, CommandFlipHorizontal, 0x23},
    {"v", 0x2F76, None, 0, CommandFlipVertical, 0x2F},
    {"I", 0x1749, Shift, 0, CommandInvert, 0x17},
    {"]", 0x1B5D, None, 0, CommandTurnClockwise, 0x1B},
    {"[", 0x1A5B, None, 3, CommandTurnCounterClockwise, 0x1A},
    {"p", 0x1970, None, 0, CommandPalette, 0x19},
    {"Alt+P", 0x1900, Alt, 0, CommandPalette, 0x19},
    {"d", 0x2064, None, 0, CommandDiffusion, 0x20},
    {"D", 0x2044, Shift, 1, CommandDiffusion, 0x20},
    // R, G, B by scan code, whatever the character.
    {"r", 0x1372, None, 0, CommandAdjustColour, 0x13},
    {"Shift+R", 0x1352, Shift, 0, CommandAdjustColour, 0x13},
    {"Ctrl+R", 0x1312, Ctrl, 0, CommandAdjustColour, 0x13},
    {"Alt+R", 0x1300, Alt, 0, CommandAdjustColour, 0x13},
    {"Alt+G", 0x2200, Alt, 1, CommandAdjustColour, 0x22},
    {"Ctrl+B", 0x3002, Ctrl, 0, CommandAdjustColour, 0x30},
    {"x", 0x2D78, None, 0, CommandNone, 0x2D},
    {"Enter", 0x1C0D, None, 0, CommandIndex, 0x1C},
    {"keypad Enter", 0xE00D, None, 0, CommandIndex, 0xE0},
    {"/", 0x352F, None, 0, CommandFit, 0x35},
    {"keypad /", 0xE02F, None, 0, CommandFit, 0xE0},
    {"S", 0x1F53, Shift, 0, CommandStatusLine, 0x1F},
    {"s", 0x1F73, None, 0, CommandStatusLine, 0x1F},
    {"Alt+S", 0x1F00, Alt, 0, CommandNone, 0x1F},
    {"q", 0x1071, None, 0, CommandQuit, 0x10},
    {"Q", 0x1051, Shift, 0, CommandQuit, 0x10},
    {"Ctrl+Q", 0x1011, Ctrl, 0, CommandNone, 0x10},
    {"m", 0x326D, None, 0, CommandMark, 0x32},
    {"M", 0x324D, Shift, 0, CommandMark, 0x32},
    {"r", 0x1372, None, 0, CommandAdjustColour, 0x13},   // R alone reloads, with Ctrl or Alt adjusts
    {"F9", 0x4300, None, 0, CommandSlideshow, 0x43},
    {"Ctrl+Home", 0x7700, Ctrl, 0, CommandFirstImage, 0x77},
    {"Ctrl+End", 0x7500, Ctrl, 0, CommandLastImage, 0x75},
    {"Ctrl+PgUp", 0x8400, Ctrl, 0, CommandTenBack, 0x84},
    {"Ctrl+PgDn", 0x7600, Ctrl, 0, CommandTenOn, 0x76},
    {"Ctrl+End turned", 0x7500, Ctrl, 1, CommandLastImage, 0x75},
    {"char E0h", 0x48E0, None, 0, CommandScrollUp, 0x48},   // codes from 128 match no character
    // Commands by scan code.
    {"F1", 0x3B00, None, 0, CommandHelp, 0x3B},
    {"F2", 0x3C00, None, 0, CommandMode6, 0x3C},
    {"F3", 0x3D00, None, 0, CommandMode17, 0x3D},
    {"F4", 0x3E00, None, 0, CommandMode13, 0x3E},
    {"F5", 0x3F00, None, 0, CommandMode14, 0x3F},
    {"F6", 0x4000, None, 0, CommandMode18, 0x40},
    {"F7", 0x4100, None, 1, CommandMode19, 0x41},
    {"Home", 0x4700, None, 0, CommandHome, 0x47},
    {"KP7 with Num Lock", 0x4737, None, 0, CommandHome, 0x47},
    {"Up", 0x4800, None, 0, CommandScrollUp, 0x48},
    {"KP8 with Num Lock", 0x4838, None, 0, CommandScrollUp, 0x48},
    {"Down", 0x5000, None, 0, CommandScrollDown, 0x50},
    {"Left", 0x4B00, None, 0, CommandScrollLeft, 0x4B},
    {"Right", 0x4D00, None, 0, CommandScrollRight, 0x4D},
    {"Ctrl+Left", 0x7300, Ctrl, 0, CommandPageLeft, 0x73},
    {"Ctrl+Right", 0x7400, Ctrl, 0, CommandPageRight, 0x74},
    {"Ctrl released before the key was read", 0x7400, None, 0, CommandScrollRight, 0x74},
    {"PgUp", 0x4900, None, 0, CommandPageUp, 0x49},
    {"PgDn", 0x5100, None, 0, CommandPageDown, 0x51},
    {"End", 0x4F00, None, 0, CommandPageRight, 0x4F},
    {"Del", 0x5300, None, 0, CommandPageLeft, 0x53},
    {"KP. with Num Lock", 0x532E, None, 0, CommandPageLeft, 0x53},
    {"Tab", 0x0F09, None, 0, CommandPageRight, 0x0F},
    {"Shift+Tab", 0x0F00, Shift, 0, CommandPageLeft, 0x0F},
    {"right Shift+Tab", 0x0F00, RShift, 2, CommandPageLeft, 0x0F},
    // Space and Backspace step through the images, whatever the modifiers and the turn.
    {"Space", 0x3920, None, 0, CommandNextImage, 0x39},
    {"Shift+Space", 0x3920, Shift, 0, CommandNextImage, 0x39},
    {"Space turned", 0x3920, None, 1, CommandNextImage, 0x39},
    {"Backspace", 0x0E08, None, 0, CommandPreviousImage, 0x0E},
    {"Ctrl+Backspace", 0x0E7F, Ctrl, 0, CommandPreviousImage, 0x0E},
    {"Alt+Backspace turned", 0x0E00, Alt, 3, CommandPreviousImage, 0x0E},
    {"Ctrl+H types the Backspace character, and is not Backspace", 0x2308, Ctrl, 0, CommandNone, 0x23},
    // Quarter-turn views: the navigation keys act as the keys they now point along.
    {"Up turned", 0x4800, None, 1, CommandScrollLeft, 0x4B},
    {"Down turned", 0x5000, None, 3, CommandScrollRight, 0x4D},
    {"Left turned", 0x4B00, None, 1, CommandScrollDown, 0x50},
    {"Ctrl+Left turned", 0x7300, Ctrl, 1, CommandPageDown, 0x51},
    {"Right turned", 0x4D00, None, 3, CommandScrollUp, 0x48},
    {"Ctrl+Right turned", 0x7400, Ctrl, 1, CommandPageUp, 0x49},
    {"PgUp turned", 0x4900, None, 1, CommandPageLeft, 0x53},
    {"PgDn turned", 0x5100, None, 1, CommandPageRight, 0x0F},
    {"Shift+PgDn turned", 0x5100, Shift, 3, CommandPageLeft, 0x0F},
    {"End turned", 0x4F00, None, 1, CommandPageUp, 0x49},
    {"Del turned", 0x5300, None, 3, CommandPageDown, 0x51},
    {"Tab turned", 0x0F09, None, 1, CommandPageDown, 0x51},
    {"Shift+Tab turned", 0x0F00, Shift, 1, CommandPageUp, 0x49},
    {"Home turned", 0x4700, None, 1, CommandHome, 0x47},
    {"F6 turned", 0x4000, None, 3, CommandMode18, 0x40},
    // Half turns keep the keys as they are.
    {"Up half-turned", 0x4800, None, 2, CommandScrollUp, 0x48},
    {"Left half-turned", 0x4B00, None, 2, CommandScrollLeft, 0x4B},
};

TEST(KeyMap, EveryKeyGivesItsCommand) {
    for (const KeyCase& c : keyCases) {
        KeyCommand got = CommandForKey(c.word, c.shift, c.rotation);
        // Comparing names makes a failure print readable commands, but it tells two commands apart
        // only if ViewCommandName gives them different names. std::hex stays in force for the
        // rotation too, which reads the same from 0 to 3.
        EXPECT_STREQ(ViewCommandName(got.command), ViewCommandName(c.want))
            << c.key << " (word " << std::hex << c.word << ", rotation " << c.rotation << ")";
        EXPECT_EQ(got.lastKeyCode, c.lastKeyCode) << c.key;
    }
}

// With the key table this follows a mode key to its number: F4 is 0x3E00, which gives
// CommandMode13, which gives 13. CommandHome selects no mode and must give 0.
TEST(KeyMap, FunctionKeysNameTheirModes) {
    const struct {
        ViewCommand command;
        int16_t mode;
    } modes[] = {{CommandMode6, 6},   {CommandMode17, 17}, {CommandMode13, 13}, {CommandMode14, 14},
                 {CommandMode18, 18}, {CommandMode19, 19}, {CommandHome, 0}};
    for (const auto& m : modes) EXPECT_EQ(ModeOfCommand(m.command), m.mode) << ViewCommandName(m.command);
}

// For the scan codes of R, P, G and B the character passed second is ignored, since Ctrl and Alt
// change it: Alt+R arrives with 0 and Ctrl+G with 07h, and both must still give the lower-case
// letter.
TEST(KeyMap, OnlyTheLetterScanCodesAreRemapped) {
    EXPECT_EQ(LetterOfKey(0x13, 0x00), 'r');
    EXPECT_EQ(LetterOfKey(0x19, 'P'), 'p');
    EXPECT_EQ(LetterOfKey(0x22, 0x07), 'g');
    EXPECT_EQ(LetterOfKey(0x30, 'B'), 'b');
    // Other scan codes pass the character through with its case kept, so code that matches on the
    // result has to accept both h and H.
    EXPECT_EQ(LetterOfKey(0x23, 'H'), 'H');
    EXPECT_EQ(LetterOfKey(0x00, 27), 27);   // the mouse's right button
}

}  // namespace
