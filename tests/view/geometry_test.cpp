// View size, origin clamping, the eight view steps with their edge tests, and the zoom
// level that fits a picture to the screen.
#include <gtest/gtest.h>

#include "image/video_mode.h"
#include "tests/support.h"
#include "view/fit.h"
#include "view/view_state.h"

namespace {

// Drives layout and steps on state filled in by hand, with no file loaded and nothing drawn. The
// order is Load, then the test's own zoom, rotation or origin, then LayoutView, then
// CompleteDrawing, which reads the viewHeight and the clamped originY that the layout leaves.
class GeometryTest : public MachineTest {
protected:
    // A loaded image as the load leaves it, on a screen of the given size.
    void Load(int16_t screenWidth, int16_t screenHeight, uint16_t imageWidth, uint16_t imageHeight) {
        displayInfo.screenWidth = screenWidth;
        displayInfo.screenHeight = screenHeight;
        displayInfo.bitsPerPixel = 4;
        ViewState& v = viewState;
        v.imageWidth = imageWidth;
        v.imageHeight = imageHeight;
        // The scaled size is that of an unzoomed image, so a test that depends on a zoomed size
        // must set it after Load. Zoom, rotation, origin and drawInterrupted are not touched here
        // and carry over from an earlier Load in the same test.
        v.scaledWidth = static_cast<int16_t>(imageWidth);
        v.scaledHeight = static_cast<int16_t>(imageHeight);
        v.viewWidth = static_cast<uint16_t>(screenWidth);
        v.viewHeight = static_cast<uint16_t>(screenHeight);
        v.scrollStep = 25;
    }
    // What a complete drawing of the laid-out view leaves in renderRow.
    void CompleteDrawing() {
        ViewState& v = viewState;
        // After a quarter turn the image rows run across the screen, so the screen width limits
        // how many fit.
        int16_t extent = (v.rotation & 1) ? displayInfo.screenWidth : displayInfo.screenHeight;
        // An image that fits is drawn to its last row; a larger one only for the rows of the view.
        // With 1000 rows on a 480-row screen and originY 520, renderRow becomes 520 + 480 = 1000.
        uint16_t rows = v.scaledHeight > extent ? v.viewHeight : v.imageHeight;
        uint32_t end = static_cast<uint32_t>(v.originY) + rows;
        v.renderRow = static_cast<uint16_t>(end < v.imageHeight ? end : v.imageHeight);
        v.drawInterrupted = 0;
    }
};

TEST_F(GeometryTest, ViewSizeFollowsZoomAndRotation) {
    // The expected view is the screen measured in image pixels, with its sides swapped for odd
    // rotations. Level 6 divides and drops the remainder (640 / 6 = 106), level -2 multiplies (640
    // * 2 = 1280), and level 40 turned gives 480 / 40 = 12 by 640 / 40 = 16. The view may exceed
    // the 2000 x 2000 image.
    struct Case {
        int16_t zoom;
        uint16_t rotation;
        uint16_t viewWidth, viewHeight;
    } cases[] = {
        {0, 0, 640, 480},   {-2, 0, 1280, 960}, {6, 0, 106, 80},  {0, 1, 480, 640},
        {0, 3, 480, 640},   {0, 2, 640, 480},   {-40, 0, 25600, 19200}, {40, 1, 12, 16},
    };
    for (const Case& c : cases) {
        Load(640, 480, 2000, 2000);
        viewState.zoomLevel = c.zoom;
        viewState.rotation = c.rotation;
        LayoutView();
        EXPECT_EQ(viewState.viewWidth, c.viewWidth) << "zoom " << c.zoom << " rotation " << c.rotation;
        EXPECT_EQ(viewState.viewHeight, c.viewHeight) << "zoom " << c.zoom << " rotation " << c.rotation;
    }
}

TEST_F(GeometryTest, LayoutBringsTheOriginIntoTheImage) {
    struct Case {
        uint16_t imageWidth, imageHeight;
        int16_t originX, originY;
        int16_t wantX, wantY;
    } cases[] = {
        {1000, 1000, -15, -480, 0, 0},     // below 0
        {1000, 1000, 400, 880, 360, 520},  // past the end: the last origin that fills the view
        {1000, 1000, 360, 520, 360, 520},  // already the last one
        {300, 200, 25, 25, 0, 0},          // smaller than the view: 0
        {1000, 1000, 359, 519, 359, 519},
    };
    for (const Case& c : cases) {
        Load(640, 480, c.imageWidth, c.imageHeight);
        viewState.originX = c.originX;
        viewState.originY = c.originY;
        LayoutView();
        EXPECT_EQ(viewState.originX, c.wantX) << c.originX;
        EXPECT_EQ(viewState.originY, c.wantY) << c.originY;
        // sourceRow has to follow the clamped origin: the requested -480 would read as 65056 in 16
        // unsigned bits.
        EXPECT_EQ(viewState.sourceRow, static_cast<uint16_t>(c.wantY));
    }
}

TEST_F(GeometryTest, EveryStepStopsAtTheEdgesOfAnImageThatFits) {
    Load(640, 480, 300, 200);
    LayoutView();
    CompleteDrawing();
    EXPECT_EQ(viewState.viewWidth, 640);
    EXPECT_EQ(viewState.renderRow, 200);
    // The origin is 0 and the last row is drawn, so the view is at all four edges at once. A
    // refused step must leave the origin alone, which is why the loop needs no new layout between
    // steps.
    for (int16_t (*step)() : {ScrollUp, ScrollDown, ScrollLeft, ScrollRight, PageUp, PageDown, PageLeft,
                              PageRight}) {
        EXPECT_EQ(step(), 0);
        EXPECT_EQ(viewState.originX, 0);
        EXPECT_EQ(viewState.originY, 0);
    }
}

TEST_F(GeometryTest, StepsMoveByTheScrollStepOrAViewAndComeBackIntoRange) {
    // A step itself does not clamp: ScrollLeft from 10 gives 10 - 25 = -15, and PageDown from 400
    // gives 400 + 480 = 880. The next LayoutView brings these to 0 and to 1000 - 480 = 520.
    struct Case {
        const char* name;
        int16_t (*step)();
        int16_t originX, originY;
        int16_t movedX, movedY;   // right after the step
        int16_t laidX, laidY;     // after the layout
    } cases[] = {
        {"ScrollLeft", ScrollLeft, 10, 0, -15, 0, 0, 0},
        {"ScrollUp", ScrollUp, 0, 30, 0, 5, 0, 5},
        {"ScrollDown", ScrollDown, 0, 500, 0, 525, 0, 520},
        {"ScrollRight", ScrollRight, 100, 0, 125, 0, 125, 0},
        {"PageDown", PageDown, 0, 400, 0, 880, 0, 520},
        {"PageUp", PageUp, 0, 400, 0, -80, 0, 0},
        {"PageLeft", PageLeft, 300, 0, -340, 0, 0, 0},
        {"PageRight", PageRight, 300, 0, 940, 0, 360, 0},
    };
    for (const Case& c : cases) {
        Load(640, 480, 1000, 1000);
        viewState.originX = c.originX;
        viewState.originY = c.originY;
        LayoutView();
        CompleteDrawing();
        EXPECT_EQ(c.step(), 1) << c.name;
        EXPECT_EQ(viewState.originX, c.movedX) << c.name;
        EXPECT_EQ(viewState.originY, c.movedY) << c.name;
        LayoutView();
        EXPECT_EQ(viewState.originX, c.laidX) << c.name;
        EXPECT_EQ(viewState.originY, c.laidY) << c.name;
    }
}

TEST_F(GeometryTest, TheBottomAndRightEdgesOfALargeImage) {
    Load(640, 480, 1000, 1000);
    viewState.originX = 360;
    viewState.originY = 520;
    LayoutView();
    CompleteDrawing();
    // 520 + 480 reaches the image height, the value at which the downward steps are refused.
    EXPECT_EQ(viewState.renderRow, 1000);
    EXPECT_EQ(ScrollDown(), 0);
    EXPECT_EQ(PageDown(), 0);
    EXPECT_EQ(ScrollRight(), 0);
    EXPECT_EQ(PageRight(), 0);
    // This moves originY to 495, so it stands after the checks that need the bottom position.
    EXPECT_EQ(ScrollUp(), 1);
    // One row short of the bottom: down still moves.
    viewState.originY = 519;
    LayoutView();
    // renderRow becomes 519 + 480 = 999, one short of the 1000 rows.
    CompleteDrawing();
    EXPECT_EQ(ScrollDown(), 1);
}

TEST_F(GeometryTest, AStepAtItsEdgeRedrawsAfterAnInterruptedDrawing) {
    Load(640, 480, 1000, 1000);
    LayoutView();
    // Set by hand in place of CompleteDrawing, which would clear drawInterrupted. The flag alone
    // makes a step succeed at origin 0, where it would otherwise return 0.
    viewState.renderRow = 3;
    viewState.drawInterrupted = 1;
    EXPECT_EQ(ScrollUp(), 1);
    EXPECT_EQ(viewState.originY, -25);
    LayoutView();
    EXPECT_EQ(viewState.originY, 0);   // the same view again
    // The layout leaves drawInterrupted set, so a step at the left edge is accepted as well.
    EXPECT_EQ(PageLeft(), 1);
}

TEST_F(GeometryTest, RightEdgeTestsUseTheUnturnedScreenWidth) {
    // Rotation 1 on 640 x 480: the view is 480 columns wide, but the edge test also
    // asks whether the screen width (640) holds the scaled width.
    Load(640, 480, 1000, 700);
    viewState.rotation = 1;
    LayoutView();
    CompleteDrawing();
    EXPECT_EQ(viewState.viewWidth, 480);
    EXPECT_EQ(ScrollRight(), 1);

    // originX is still 25 from the scroll above. The layout keeps it, since the last origin is 600
    // - 480 = 120.
    Load(640, 480, 600, 700);
    viewState.rotation = 1;
    LayoutView();
    CompleteDrawing();
    EXPECT_EQ(viewState.viewWidth, 480);
    EXPECT_EQ(ScrollRight(), 0);   // 120 columns lie outside the view, yet 640 >= 600
    EXPECT_EQ(PageRight(), 0);
}

TEST_F(GeometryTest, ZoomedInStepsUseTheScaledSize) {
    // 400 x 300 at level 4 is 1600 x 1200 on the screen; the view is 160 x 120 pixels.
    Load(640, 480, 400, 300);
    viewState.zoomLevel = 4;
    // Load left the scaled size at 400 x 300. With scaledHeight still 300, CompleteDrawing would
    // take the image to fit the 480 screen rows and leave renderRow at 300 instead of 120.
    viewState.scaledWidth = 1600;
    viewState.scaledHeight = 1200;
    LayoutView();
    CompleteDrawing();
    EXPECT_EQ(viewState.viewWidth, 160);
    EXPECT_EQ(viewState.renderRow, 120);
    EXPECT_EQ(ScrollDown(), 1);
    EXPECT_EQ(ScrollRight(), 1);
    // Replaces the origin that the two scrolls moved with the last one in each direction: 400 -
    // 160 = 240 and 300 - 120 = 180. Drawing then ends at row 180 + 120 = 300, the image height.
    viewState.originX = 240;
    viewState.originY = 180;
    LayoutView();
    CompleteDrawing();
    EXPECT_EQ(ScrollDown(), 0);
    EXPECT_EQ(ScrollRight(), 0);
    EXPECT_EQ(PageRight(), 0);
}

TEST(Fit, TakesTheLargestLevelAtWhichTheTurnedPictureFits) {
    struct Case {
        uint16_t width, height, rotation;
        int16_t screenWidth, screenHeight, want;
    } cases[] = {
        {2000, 1500, 0, 640, 480, -4},   // 500 x 375
        {2000, 1500, 1, 640, 480, -6},   // turned: 250 x 334
        {300, 1200, 0, 640, 480, -4},    // tall
        {640, 480, 0, 640, 480, 0},      // exactly
        {1281, 400, 0, 640, 480, -4},    // half of 1281 keeps 641 columns
        {100, 50, 0, 640, 480, 6},       // enlarged up to 600 x 300
        {100, 50, 3, 640, 480, 4},       // turned: 50 x 100, so 200 x 400
        {1, 1, 0, 320, 200, 40},
        {30000, 10, 0, 640, 480, -40},   // nothing fits: the smallest level
        {1000, 1000, 0, 32767, 32767, 32},   // 34 would pass the 16-bit scaled size
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitZoomLevel(c.width, c.height, c.rotation, c.screenWidth, c.screenHeight), c.want)
            << c.width << " x " << c.height << " turned " << c.rotation;
}

}  // namespace
