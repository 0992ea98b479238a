// Key words as a PC keyboard gives them, the key-script language, and the keyboard
// BIOS and mouse driver it feeds.
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "frontends/keys.h"
#include "frontends/testing.h"
#include "platform/testing.h"
#include "tests/support.h"

namespace {

using KeysTest = MachineTest;

// In each word the high byte is the scan code and the low byte the character: "r" is 0x1372, scan
// code 0x13 with 0x72. Ctrl keeps the low five bits of the letter (0x72 becomes 0x12) and Alt
// clears the low byte.
TEST_F(KeysTest, TokensGiveBiosWordsAndShiftStates) {
    struct Case { const char* token; uint16_t word; uint8_t shift; };
    // A character that needs Shift on a US keyboard reports ShiftLeft though the token names no
    // modifier, as "R" and "+" do. Bare keypad tokens give digits, as with Num Lock on, and Shift
    // turns them back into navigation: KP8 is 0x4838, Shift+KP8 is 0x4800.
    const Case cases[] = {
        {"Esc", 0x011B, 0}, {"Enter", 0x1C0D, 0}, {"Tab", 0x0F09, 0}, {"Shift+Tab", 0x0F00, ShiftLeft},
        {"Backspace", 0x0E08, 0}, {"Space", 0x3920, 0},
        {"Home", 0x4700, 0}, {"Up", 0x4800, 0}, {"PgUp", 0x4900, 0}, {"Left", 0x4B00, 0},
        {"Right", 0x4D00, 0}, {"End", 0x4F00, 0}, {"Down", 0x5000, 0}, {"PgDn", 0x5100, 0},
        {"Ins", 0x5200, 0}, {"Del", 0x5300, 0},
        {"Ctrl+Left", 0x7300, ShiftCtrl}, {"Ctrl+Right", 0x7400, ShiftCtrl},
        {"F1", 0x3B00, 0}, {"F2", 0x3C00, 0}, {"F7", 0x4100, 0}, {"F10", 0x4400, 0},
        {"F11", 0x8500, 0}, {"F12", 0x8600, 0},
        {"Shift+F1", 0x5400, ShiftLeft}, {"Ctrl+F2", 0x5F00, ShiftCtrl}, {"Alt+F10", 0x7100, ShiftAlt},
        {"KP8", 0x4838, 0}, {"KP7", 0x4737, 0}, {"KP0", 0x5230, 0}, {"Shift+KP8", 0x4800, ShiftLeft},
        {"KP+", 0x4E2B, 0}, {"KP-", 0x4A2D, 0},
        {"r", 0x1372, 0}, {"R", 0x1352, ShiftLeft}, {"Shift+r", 0x1352, ShiftLeft},
        {"Ctrl+r", 0x1312, ShiftCtrl}, {"Alt+r", 0x1300, ShiftAlt}, {"Alt+Ctrl+b", 0x3000, ShiftAlt | ShiftCtrl},
        {"h", 0x2368, 0}, {"H", 0x2348, ShiftLeft}, {"p", 0x1970, 0}, {"Alt+p", 0x1900, ShiftAlt},
        {"+", 0x0D2B, ShiftLeft}, {"-", 0x0C2D, 0}, {"]", 0x1B5D, 0}, {"[", 0x1A5B, 0},
        {"1", 0x0231, 0}, {"Alt+1", 0x7800, ShiftAlt},
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so a call that leaves the shift state unwritten fails
        // even where 0 is wanted.
        uint8_t shift = 0xFF;
        EXPECT_EQ(KeyWordOf(c.token, &shift), c.word) << c.token;
        EXPECT_EQ(shift, c.shift) << c.token;
    }
}

TEST_F(KeysTest, NonKeysAndUnknownNamesGiveNoWord) {
    // Clicks and shots are valid in a script but have no key word, so they give 0 just as misspelt
    // names and a modifier without a key do. The shift pointer may be null.
    for (const char* token : {"RightClick", "shot:x.png", "Escape", "F13", "KP", "", "Ctrl+", "Alt+KP5", "ab"})
        EXPECT_EQ(KeyWordOf(token, nullptr), 0) << token;
    EXPECT_EQ(QueueKeyScript("Esc Bogus"), 0);
    uint16_t key;
    EXPECT_EQ(KeyPeek(&key), 0) << "a script that does not parse queues nothing";
}

// The last argument is Num Lock. Shift inverts it, so KP7 with Shift and Num Lock off types its
// digit; the scan code stays the same and only the low byte changes.
TEST_F(KeysTest, KeypadFollowsNumLock) {
    EXPECT_EQ(PcKeyWord(PcKey::KP8, 0, 0), 0x4800);
    EXPECT_EQ(PcKeyWord(PcKey::KP8, 0, 1), 0x4838);
    EXPECT_EQ(PcKeyWord(PcKey::KP7, ShiftRight, 0), 0x4737);
    EXPECT_EQ(PcKeyWord(PcKey::KPDot, 0, 1), 0x532E);
    EXPECT_EQ(PcKeyWord(PcKey::KP5, ShiftAlt, 1), 0);
}

TEST_F(KeysTest, ScriptTokenIsDeliveredAtEachWaitWithItsShiftState) {
    ASSERT_EQ(QueueKeyScript("Alt+r Right"), 1);
    uint16_t key;
    EXPECT_EQ(KeyPeek(&key), 0) << "nothing before the program waits";
    // An idle call counts as a wait and brings in one token. Peeking leaves the key in the buffer,
    // so the read below returns the same word.
    DosIdle();
    ASSERT_EQ(KeyPeek(&key), 1);
    EXPECT_EQ(key, 0x1300);
    EXPECT_EQ(KeyShiftState(), ShiftAlt);
    EXPECT_EQ(KeyRead(), 0x1300);
    EXPECT_EQ(KeyShiftState(), ShiftAlt) << "held until the next token";
    EXPECT_EQ(KeyRead(), 0x4D00) << "a blocking read takes the next token";
    EXPECT_EQ(KeyShiftState(), 0);
}

TEST_F(KeysTest, TypedAheadTokensArriveRightAfterThePreviousOne) {
    // A token marked ~ comes along with the one before it. Esc and h are there at once, F1 needs a
    // wait and brings Tab and Left, and Down needs another.
    ASSERT_EQ(QueueKeyScript("~Esc ~h F1 ~Tab ~Left Down"), 1);
    uint16_t key;
    ASSERT_EQ(KeyPeek(&key), 1) << "leading typed-ahead keys are there at start";
    EXPECT_EQ(KeyRead(), 0x011B);
    EXPECT_EQ(KeyRead(), 0x2368);
    EXPECT_EQ(KeyPeek(&key), 0);
    DosIdle();
    EXPECT_EQ(KeyRead(), 0x3B00);
    EXPECT_EQ(KeyRead(), 0x0F09) << "pushed together with F1";
    EXPECT_EQ(KeyRead(), 0x4B00);
    EXPECT_EQ(KeyPeek(&key), 0);
    EXPECT_EQ(KeyRead(), 0x5000);
}

TEST_F(KeysTest, RunningOutOfTokensGivesEscAtEveryWait) {
    ASSERT_EQ(QueueKeyScript("End"), 1);
    EXPECT_EQ(KeyRead(), 0x4F00);
    EXPECT_EQ(KeyRead(), 0x011B);
    // This wait queues one Esc for the next read; the read after that finds the buffer empty and
    // waits for its own.
    DosIdle();
    EXPECT_EQ(KeyRead(), 0x011B);
    EXPECT_EQ(KeyRead(), 0x011B);
}

TEST_F(KeysTest, ScriptFromTheSettingIncludesClicksAndShots) {
    std::string shot = ScratchDir() + "/shot.png";
    std::string script = "~x RightClick shot:" + shot + " LeftClick";
    PlatformConfigureForTest("KEYS", script.c_str());
    EXPECT_EQ(KeyRead(), 0x2D78);
    EXPECT_EQ(MouseReset(), 0xFFFF);
    DosIdle();
    EXPECT_EQ(MouseButtonPresses(1), 1);
    EXPECT_EQ(MouseButtonPresses(1), 0) << "counted since the last query";
    // A shot does not use up a wait: this one call takes the picture and goes on to deliver
    // LeftClick. Button 0 is the left one, 1 the right.
    DosIdle();
    EXPECT_FALSE(ReadWholeFile(shot).empty()) << "the shot is taken on the way to the next token";
    EXPECT_EQ(MouseButtonPresses(0), 1);
    EXPECT_EQ(MouseButtonPresses(1), 0);
}

TEST_F(KeysTest, KeyboardBufferHoldsFifteenKeys) {
    // The words differ, 0x1E61 up to 0x1E6F, so reading them back also proves first-in, first-out
    // order and that the refused sixteenth push overwrote nothing.
    for (uint16_t i = 0; i < 15; i++) EXPECT_EQ(KeyboardPush(static_cast<uint16_t>(0x1E61 + i)), 1);
    EXPECT_EQ(KeyboardPush(0x011B), 0);
    for (uint16_t i = 0; i < 15; i++) EXPECT_EQ(KeyRead(), 0x1E61 + i);
    // Because zero is a legal word, an empty buffer has to be told by the result of KeyPeek, not
    // by the word.
    EXPECT_EQ(KeyboardPush(0), 1);
    EXPECT_EQ(KeyRead(), 0) << "a key whose word is zero is still a key";
}

TEST_F(KeysTest, MouseCanBeAbsent) {
    // DOS programs look for a mouse driver through the INT 33h vector, so a null vector there
    // means no mouse.
    EXPECT_NE(ReadInterruptVector(0x33), 0u);
    PlatformConfigureForTest("MOUSE", "0");
    EXPECT_EQ(ReadInterruptVector(0x33), 0u);
    EXPECT_EQ(MouseReset(), 0);
    // With the driver absent a press is not counted.
    MousePress(1);
    EXPECT_EQ(MouseButtonPresses(1), 0);
}

}  // namespace
