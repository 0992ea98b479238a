// The drawing loop on the emulated screen: row counters after a complete and an
// interrupted drawing, and the rows a flipped, zoomed view puts on the screen.
#include <gtest/gtest.h>

#include <vector>

#include "platform/bios.h"
#include "platform/frontend.h"
#include "platform/testing.h"
#include "tests/support.h"
#include "tests/view/stored_image.h"
#include "view/draw.h"
#include "view/view_state.h"

namespace {

class DrawTest : public MachineTest {};

int Stored(int x, int y) { return (x + 3 * y) & 15; }

TEST_F(DrawTest, ACompleteDrawingEndsOnePastTheLastRow) {
    StoreAndShow(800, 600);
    EXPECT_EQ(viewState.drawInterrupted, 0);
    EXPECT_EQ(viewState.renderRow, 480);
    viewState.originY = 120;
    LayoutAndRedraw(0);
    EXPECT_EQ(viewState.renderRow, 600);
    EXPECT_EQ(ScreenPixelIndex(7, 0), Stored(7, 120));
    EXPECT_EQ(ScreenPixelIndex(639, 479), Stored(639, 599));
}

TEST_F(DrawTest, AWaitingKeyStopsAfterTheRowJustDrawn) {
    StoreAndShow(800, 600);
    viewState.originY = 50;
    viewState.lastKeyCode = 0x50;   // Down
    KeyboardPush(0x2D78);
    LayoutAndRedraw(0);
    EXPECT_EQ(viewState.drawInterrupted, 1);
    EXPECT_EQ(viewState.renderRow, 50);
    EXPECT_EQ(viewState.sourceRow, 50);
    EXPECT_EQ(ScreenPixelIndex(3, 0), Stored(3, 50));
    EXPECT_EQ(ScreenPixelIndex(3, 1), Stored(3, 1));   // still the earlier picture
    EXPECT_EQ(KeyRead(), 0x2D78);                      // the key stays for the command loop
}

TEST_F(DrawTest, AFlippedZoomedViewFillsTheScreenWithoutOverlap) {
    // Level 4 with the vertical mirror: view row k covers screen rows 4 (119 - k) to
    // 4 (119 - k) + 3, and the top and bottom rows are both drawn.
    StoreAndShow(200, 300);
    viewState.zoomLevel = 4;
    viewState.scaledWidth = 800;
    viewState.scaledHeight = 1200;
    viewState.flipVertical = 1;
    viewState.originY = 10;
    LayoutAndRedraw(1);
    EXPECT_EQ(viewState.viewHeight, 120);
    for (int y = 0; y < 480; ++y) {
        int row = 10 + 119 - y / 4;
        ASSERT_EQ(ScreenPixelIndex(5, y), Stored(1, row)) << "screen row " << y;
        ASSERT_EQ(ScreenPixelIndex(639, y), Stored(159, row)) << "screen row " << y;
    }
}

TEST_F(DrawTest, AQuarterTurnPutsRowsInColumnsFromTheRight) {
    StoreAndShow(300, 200);
    viewState.rotation = 1;
    LayoutAndRedraw(1);
    for (int r : {0, 1, 100, 199}) {
        for (int c : {0, 1, 150, 299}) ASSERT_EQ(ScreenPixelIndex(199 - r, c), Stored(c, r)) << r << ", " << c;
        ASSERT_EQ(ScreenPixelIndex(200, 5), 0);
    }
}

TEST_F(DrawTest, AQuarterTurnFlippedIsTheMirrorOfTheTurnedPicture) {
    // 600 rows: more than the screen is high, fewer than it is wide.
    StoreAndShow(100, 600);
    for (uint16_t rotation : {1, 3}) {
        SCOPED_TRACE(rotation);
        viewState.flipVertical = 0;
        viewState.rotation = rotation;
        LayoutAndRedraw(1);
        std::vector<int> turned;
        for (int x = 0; x < 640; ++x) turned.push_back(ScreenPixelIndex(x, 40));
        viewState.flipVertical = 1;
        LayoutAndRedraw(1);
        for (int x = 0; x < 600; ++x) ASSERT_EQ(ScreenPixelIndex(x, 40), turned[599 - x]) << x;
        for (int x = 600; x < 640; ++x) ASSERT_EQ(ScreenPixelIndex(x, 40), 0) << x;
    }
}

}  // namespace
