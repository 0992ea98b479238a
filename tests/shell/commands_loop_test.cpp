// One turn of the command loop at a time: keys and mouse presses pushed into the
// emulated PC, the view state and the screen looked at afterwards.
#include <gtest/gtest.h>

#include "load/load.h"
#include "image/row_store.h"
#include "image/video_mode.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/graph.h"
#include "frontends/testing.h"
#include "platform/testing.h"
#include "shell/commands.h"
#include "shell/screens.h"
#include "shell/viewer.h"
#include "tests/support.h"
#include "tests/view/stored_image.h"
#include "view/colour_offsets.h"
#include "view/view_state.h"
#include "view/zoom_turn.h"

namespace {

// Drives the command loop one turn at a time: a key word or mouse press goes into the emulated PC,
// HandleNextKey takes it and acts on it, and the tests then read the global view state, colour
// offsets and display information. An image has to be stored and shown before the first key, since
// the commands act on that view. HandleNextKey returns 0 to go on and 1 to end the viewer.
class CommandLoopTest : public MachineTest {
protected:
    void Show(uint16_t width, uint16_t height, int16_t mode = 18) { StoreAndShow(width, height, mode, 5); }
    // The shift state is set on each press, before the word is pushed, so the default 0 also
    // clears a Ctrl left over from an earlier press.
    int16_t Press(uint16_t word, uint8_t shift = 0) {
        KeyboardSetShiftState(shift);
        KeyboardPush(word);
        return HandleNextKey();
    }
};

constexpr uint16_t KeyPlus = 0x0D2B, KeyMinus = 0x0C2D, KeyTurn = 0x1B5D, KeyTurnBack = 0x1A5B;

// Level 0 is actual size, a positive level multiplies and a negative one divides, dropping the
// remainder: 101 wide becomes 202 at level 2 and 50 at level -2.
TEST_F(CommandLoopTest, ZoomStepsByTwoBetweenTheLimits) {
    Show(101, 100);
    const struct {
        uint16_t key;
        int16_t level;
        int16_t scaledWidth, scaledHeight;
    } steps[] = {
        {KeyPlus, 2, 202, 200},    {KeyPlus, 4, 404, 400},  {KeyMinus, 2, 202, 200}, {KeyMinus, 0, 101, 100},
        {KeyMinus, -2, 50, 50},    {KeyMinus, -4, 25, 25},  {KeyPlus, -2, 50, 50},   {KeyPlus, 0, 101, 100},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(Press(s.key), 0);
        EXPECT_EQ(viewState.zoomLevel, s.level);
        EXPECT_EQ(viewState.scaledWidth, s.scaledWidth) << s.level;
        EXPECT_EQ(viewState.scaledHeight, s.scaledHeight) << s.level;
    }
    // The steps above end at level 0, so twenty presses reach 40 and the other five must change
    // nothing. On the way down, forty of the 45 presses go from 40 to -40, where 101 / 40 leaves
    // 2.
    for (int i = 0; i < 25; ++i) Press(KeyPlus);
    EXPECT_EQ(viewState.zoomLevel, 40);
    EXPECT_EQ(viewState.scaledWidth, 4040);
    for (int i = 0; i < 45; ++i) Press(KeyMinus);
    EXPECT_EQ(viewState.zoomLevel, -40);
    EXPECT_EQ(viewState.scaledWidth, 2);
    EXPECT_EQ(viewState.scaledHeight, 2);
}

TEST_F(CommandLoopTest, ZoomInStopsBeforeTheScaledSizeWouldPass32767) {
    // 820 x 40 = 32800 does not fit; 819 x 40 = 32760 does.
    const struct {
        uint16_t width, height;
        int16_t top;
    } cases[] = {{820, 10, 38}, {10, 820, 38}, {819, 819, 40}, {1639, 5, 18}, {1638, 5, 20}};
    for (const auto& c : cases) {
        ResetMachine();
        Show(c.width, c.height);
        // Twenty presses would reach level 40, so 22 are enough to run into whichever limit comes
        // first. For 1639 wide, level 20 would need 32780, so it stops at 18; 1638 gives 32760 and
        // may go on to 20, but not to 22.
        for (int i = 0; i < 22; ++i) Press(KeyPlus);
        EXPECT_EQ(viewState.zoomLevel, c.top) << c.width << " x " << c.height;
        // The scaled sizes are signed 16-bit values: 820 x 40 = 32800 would wrap round to -32736.
        EXPECT_GT(viewState.scaledWidth, 0);
        EXPECT_GT(viewState.scaledHeight, 0);
    }
}

TEST_F(CommandLoopTest, QuarterTurnsToggleTheFlipsAndComeBack) {
    Show(300, 200);
    const struct {
        uint16_t key;
        uint16_t rotation, flipVertical, flipHorizontal;
    } turns[] = {
        {KeyTurn, 1, 0, 0},     {KeyTurn, 2, 1, 1},     {KeyTurn, 3, 0, 1},     {KeyTurn, 0, 0, 0},
        {KeyTurnBack, 3, 0, 1}, {KeyTurnBack, 2, 1, 1}, {KeyTurnBack, 1, 0, 0}, {KeyTurnBack, 0, 0, 0},
    };
    // The flips depend on the rotation reached, not on the way there: 2 has both, 3 only the
    // horizontal one, 0 and 1 none. Turning back must therefore pass through the same pairs in
    // reverse.
    for (const auto& t : turns) {
        EXPECT_EQ(Press(t.key), 0);
        EXPECT_EQ(viewState.rotation, t.rotation);
        EXPECT_EQ(viewState.flipVertical, t.flipVertical) << "rotation " << t.rotation;
        EXPECT_EQ(viewState.flipHorizontal, t.flipHorizontal) << "rotation " << t.rotation;
        // An odd rotation lays the view on its side, so the 480 lines of mode 18 become its width.
        uint16_t across = (t.rotation & 1) ? 480 : 640;
        EXPECT_EQ(viewState.viewWidth, across) << "rotation " << t.rotation;
    }
}

TEST_F(CommandLoopTest, HomeRestoresTheStartViewAndClearsTheColourOffsets) {
    Show(1000, 900);
    Press(KeyPlus);
    Press(KeyTurn);
    Press(0x2368);   // h
    Press(0x1769);   // i
    Press(0x5000);   // Down
    // Set directly rather than through the colour keys; with the presses above, nearly everything
    // checked below has left its start value before Home.
    redOffset = 30;
    blueOffset = -10;
    EXPECT_EQ(Press(0x4700), 0);
    const ViewState& v = viewState;
    EXPECT_EQ(v.zoomLevel, 0);
    EXPECT_EQ(v.rotation, 0);
    EXPECT_EQ(v.flipHorizontal, 0);
    EXPECT_EQ(v.flipVertical, 0);
    EXPECT_EQ(v.invert, 0);
    EXPECT_EQ(v.originX, 0);
    EXPECT_EQ(v.originY, 0);
    EXPECT_EQ(v.scaledWidth, 1000);
    EXPECT_EQ(v.scaledHeight, 900);
    EXPECT_EQ(v.viewWidth, 640);
    EXPECT_EQ(v.viewHeight, 480);
    EXPECT_EQ(v.lastKeyCode, 0x47);
    EXPECT_EQ(redOffset, 0);
    EXPECT_EQ(blueOffset, 0);
}

TEST_F(CommandLoopTest, EscAndTheRightButtonQuitTheLeftButtonDoesNothing) {
    Show(100, 100);
    EXPECT_EQ(Press(0x011B), 1);
    EXPECT_EQ(Press(0x1A1B, ShiftCtrl), 1);   // Ctrl+[
    EXPECT_EQ(Press(0x2D78), 0);              // x: nothing bound

    mousePresent = 1;
    MousePress(1);
    EXPECT_EQ(HandleNextKey(), 1);
    // A mouse press has no scan code, so it leaves 0 here.
    EXPECT_EQ(viewState.lastKeyCode, 0);

    // A waiting key comes before a pending press; the press ends the next turn.
    MousePress(0);
    MousePress(1);
    EXPECT_EQ(Press(0x2368), 0);
    EXPECT_EQ(viewState.flipHorizontal, 1);
    EXPECT_EQ(HandleNextKey(), 1);
}

TEST_F(CommandLoopTest, WithoutAMouseDriverPressesAreNotAsked) {
    Show(100, 100);
    mousePresent = 0;
    MousePress(1);
    EXPECT_EQ(Press(0x2368), 0);
    EXPECT_EQ(Press(0x2368), 0);
    EXPECT_EQ(viewState.flipHorizontal, 0);
}

TEST_F(CommandLoopTest, TheWaitGivesUpItsTimeSliceUntilAKeyComes) {
    // Script keys arrive only in the idle call, so the wait must make it.
    Show(100, 100);
    // Without a queued script no key would ever arrive and the next call would go on waiting,
    // hence the assertion.
    ASSERT_NE(QueueKeyScript("v Esc"), 0);
    EXPECT_EQ(HandleNextKey(), 0);
    EXPECT_EQ(viewState.flipVertical, 1);
    EXPECT_EQ(HandleNextKey(), 1);
}

TEST_F(CommandLoopTest, ARefusedModeKeepsTheImageAndShowsTheStartView) {
    PlatformConfigureForTest("ADAPTER", "ega");   // modes 6, 13, 14 and 16 only
    Show(300, 200, 14);
    // Zooming to level 2 makes the image 600 wide, so the 300 expected at the end shows that the
    // view was reset.
    Press(KeyPlus);
    EXPECT_EQ(SwitchVideoMode(18), LoadDone);
    EXPECT_EQ(Press(0x4000), 0);   // F6: mode 18 refused
    EXPECT_EQ(displayInfo.currentMode, 14);
    EXPECT_EQ(viewState.zoomLevel, 0);
    EXPECT_EQ(viewState.imageWidth, 300);
    EXPECT_EQ(viewState.scaledWidth, 300);
}

TEST_F(CommandLoopTest, QuarterTurnViewsRemapTheNavigationKeys) {
    // 1000 x 1000 turned: Up scrolls left, Right scrolls up, PgDn pages right.
    Show(1000, 1000);
    Press(KeyTurn);
    viewState.originX = 100;
    viewState.originY = 100;
    // The origin was written straight into the view state, so the layout has to be brought into
    // line with it before a key scrolls from there.
    LayoutAndRedraw(0);
    EXPECT_EQ(Press(0x4800), 0);   // Up
    EXPECT_EQ(viewState.originX, 75);
    EXPECT_EQ(viewState.lastKeyCode, 0x4B);
    EXPECT_EQ(Press(0x4D00), 0);   // Right
    EXPECT_EQ(viewState.originY, 75);
    // From 75 a full page would reach 555, past the last origin of 520 that still fills the view.
    EXPECT_EQ(Press(0x5100), 0);   // PgDn: a view (480) right, held at 1000 - 480
    EXPECT_EQ(viewState.originX, 520);
    EXPECT_EQ(Press(0x0F09), 0);   // Tab: a view (640) down, held at 1000 - 640
    EXPECT_EQ(viewState.originY, 360);
}

}  // namespace
