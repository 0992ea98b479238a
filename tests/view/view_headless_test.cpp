// The viewer as a program: key scripts through the headless front end, screenshots
// checked against the known picture and against each other.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "tests/support.h"
#include "tests/view/screenshot.h"

namespace {

// The colour each index shows, learnt from a screenshot of the start view.
using ColourMap = std::map<int, uint32_t>;

// Relies on the shot being the plain start view, where screen pixel (x, y) shows picture pixel (x,
// y). Both sizes bound the loops, so for the 800 x 600 picture only the first 640 x 480 pixels
// teach colours. A later pixel of the same index overwrites the earlier one, which is why tests
// also run Shows on the start shot itself: an index shown in two colours fails there.
ColourMap LearnColours(const GifPicture& picture, const Shot& start) {
    ColourMap colours;
    for (int y = 0; y < picture.height && y < start.height; ++y)
        for (int x = 0; x < picture.width && x < start.width; ++x) colours[picture.at(x, y)] = start.At(x, y);
    return colours;
}

// Compares a screenshot with index(x, y) (-1: not checked) and reports the first
// mismatch; the result is the number of mismatching pixels.
::testing::AssertionResult Shows(const Shot& shot, const ColourMap& colours,
                                 const std::function<int(int, int)>& index) {
    // Checked first because the loops below would run zero times over an empty shot, and the
    // comparison would pass.
    if (shot.width == 0) return ::testing::AssertionFailure() << "no screenshot";
    long wrong = 0;
    std::string first;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            int want = index(x, y);
            if (want < 0) continue;
            auto colour = colours.find(want);
            // An index that LearnColours never met cannot be judged, so the comparison ends at
            // once instead of counting it as a wrong pixel.
            if (colour == colours.end()) return ::testing::AssertionFailure() << "index " << want << " never seen";
            if (shot.At(x, y) != colour->second) {
                if (wrong++ == 0)
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") should show index " +
                            std::to_string(want);
            }
        }
    }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ, first " << first;
}

// The two pictures and their GIF files are made once for the suite and only read by the tests.
// Each test starts the viewer anew, so no view state carries over from one test to the next.
class ViewHeadlessTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        small = new GifPicture(PatternPicture(160, 100, 8));   // mode 19
        large = new GifPicture(PatternPicture(800, 600, 4));   // mode 18, 640 x 480
        smallPath = new std::string(WritePicture(*small, "small.gif"));
        largePath = new std::string(WritePicture(*large, "large.gif"));
    }
    // The picture from image origin (ox, oy), index 0 where it does not reach.
    static std::function<int(int, int)> Picture(const GifPicture& p, int ox = 0, int oy = 0) {
        // The picture is held by reference and the origin by value, so the returned function is
        // usable only while the picture lives. The suite's pictures stay for all tests.
        return [&p, ox, oy](int x, int y) {
            return x + ox < p.width && y + oy < p.height ? p.at(x + ox, y + oy) : 0;
        };
    }
    static GifPicture* small;
    static GifPicture* large;
    static std::string* smallPath;
    static std::string* largePath;
};
GifPicture* ViewHeadlessTest::small;
GifPicture* ViewHeadlessTest::large;
std::string* ViewHeadlessTest::smallPath;
std::string* ViewHeadlessTest::largePath;

TEST_F(ViewHeadlessTest, FlipsAndInvertAreMirrorsAndComplements) {
    // Each key is pressed a second time before the next one is tried, so shots 1 to 3 each show a
    // single change against the start view and the last shot shows none.
    ViewerRun run = RunViewerScript(*smallPath, "shot h shot h v shot v i shot i shot");
    ASSERT_EQ(run.shots.size(), 5u);
    const GifPicture& p = *small;
    ASSERT_EQ(run.shots[0].width, 320);
    ColourMap colours = LearnColours(p, run.shots[0]);
    // Each index must be known, because the inverted view asks for 255 - index and could otherwise
    // meet a colour not yet learnt.
    ASSERT_EQ(colours.size(), 256u);
    EXPECT_TRUE(Shows(run.shots[0], colours, Picture(p)));
    EXPECT_TRUE(Shows(run.shots[1], colours, [&](int x, int y) {
        return x < p.width && y < p.height ? p.at(p.width - 1 - x, y) : 0;
    })) << "h";
    EXPECT_TRUE(Shows(run.shots[2], colours, [&](int x, int y) {
        return x < p.width && y < p.height ? p.at(x, p.height - 1 - y) : 0;
    })) << "v";
    // Only the picture's own pixels are complemented: the screen around the 160 x 100 image still
    // shows index 0, not 255.
    EXPECT_TRUE(Shows(run.shots[3], colours, [&](int x, int y) {
        return x < p.width && y < p.height ? 255 - p.at(x, y) : 0;
    })) << "i";
    EXPECT_EQ(run.shots[4], run.shots[0]) << "i twice";
}

TEST_F(ViewHeadlessTest, QuarterTurnsComeBackToTheFirstPicture) {
    ViewerRun run = RunViewerScript(*smallPath, "shot ] shot ] ] ] shot ] [ shot [ ] shot");
    ASSERT_EQ(run.shots.size(), 5u);
    const GifPicture& p = *small;
    ColourMap colours = LearnColours(p, run.shots[0]);
    // Turned a quarter clockwise: the image's row r is screen column h - 1 - r.
    EXPECT_TRUE(Shows(run.shots[1], colours, [&](int x, int y) {
        // With h = 100, screen (0, 0) shows picture pixel (0, 99) and screen (99, 0) shows (0, 0).
        // The turned image is 100 wide and 160 high, so the bounds swap too.
        return x < p.height && y < p.width ? p.at(y, p.height - 1 - x) : 0;
    })) << "]";
    EXPECT_EQ(run.shots[2], run.shots[0]) << "four ]";
    EXPECT_EQ(run.shots[3], run.shots[0]) << "] then [";
    EXPECT_EQ(run.shots[4], run.shots[0]) << "[ then ]";
}

TEST_F(ViewHeadlessTest, ZoomInShowsBlocksAndHomeGivesTheStartPicture) {
    ViewerRun run = RunViewerScript(*smallPath, "shot + shot Home shot + + ] h v i - - - Down shot Home shot");
    ASSERT_EQ(run.shots.size(), 5u);
    const GifPicture& p = *small;
    ColourMap colours = LearnColours(p, run.shots[0]);
    // Doubled, 160 x 100 becomes 320 x 200 and fills the screen, so no bounds check is needed:
    // column 319 reads picture column 159.
    EXPECT_TRUE(Shows(run.shots[1], colours, [&](int x, int y) { return p.at(x / 2, y / 2); })) << "+";
    EXPECT_EQ(run.shots[2], run.shots[0]) << "Home after +";
    // Makes sure that the long sequence did change the view. Without this the next check could
    // pass on keys that had no effect.
    EXPECT_NE(run.shots[3], run.shots[0]);
    EXPECT_EQ(run.shots[4], run.shots[0]) << "Home after a long sequence";
}

TEST_F(ViewHeadlessTest, ArrowsAndPagesMoveAndStopAtTheEdges) {
    // 800 x 600 on 640 x 480: the origin can go to (160, 120).
    ViewerRun run = RunViewerScript(
        *largePath, "shot Up shot Down shot Up shot PgDn shot PgDn shot Down shot Right shot End shot End shot "
                    "Left shot Ctrl+Left shot Tab shot Shift+Tab shot Del shot Home shot");
    ASSERT_EQ(run.shots.size(), 16u);
    const GifPicture& p = *large;
    ASSERT_EQ(run.shots[0].width, 640);
    ASSERT_EQ(run.shots[0].height, 480);
    ColourMap colours = LearnColours(p, run.shots[0]);
    ASSERT_EQ(colours.size(), 16u);
    // One origin per shot, in script order. Arrows move by 25 and stop at the limits: Right goes
    // from 0 to 25, Left from 160 to 135, and Down at 120 stays there. End and Tab go to column
    // 160, Ctrl+Left and Shift+Tab to column 0, all keeping the row. Only Home resets both.
    const int origins[16][2] = {{0, 0},     {0, 0},    {0, 25},   {0, 0},   {0, 120},  {0, 120},
                                {0, 120},   {25, 120}, {160, 120}, {160, 120}, {135, 120}, {0, 120},
                                {160, 120}, {0, 120},  {0, 120},  {0, 0}};
    const char* keys[16] = {"start", "Up",    "Down",      "Up",  "PgDn",      "PgDn", "Down", "Right", "End",
                            "End",   "Left",  "Ctrl+Left", "Tab", "Shift+Tab", "Del",  "Home"};
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(Shows(run.shots[i], colours, Picture(p, origins[i][0], origins[i][1]))) << "after " << keys[i];
}

TEST_F(ViewHeadlessTest, AKeyTypedAheadStopsADrawingExceptAtTheEdgeItMovesTo) {
    const GifPicture& p = *large;
    auto mirrored = [&](int ox, int oy) {
        // Screen column x shows picture column ox + 639 - x, the view's columns in reverse. With
        // ox = 160, column 0 shows picture column 799, the last one.
        return [&p, ox, oy](int x, int y) { return p.at(ox + 639 - x, oy + y); };
    };
    // The colours come from a run of their own, since the scripts below take their only shot after
    // the view has changed.
    ViewerRun start = RunViewerScript(*largePath, "shot");
    ASSERT_EQ(start.shots.size(), 1u);
    ColourMap colours = LearnColours(p, start.shots[0]);

    // 'x' waits while 'h' draws: one row is drawn, then the drawing stops.
    ViewerRun stopped = RunViewerScript(*largePath, "h ~x shot");
    // Row 0 is already mirrored while the rows below still hold the start picture.
    EXPECT_TRUE(Shows(stopped.shots[0], colours, [&](int x, int y) {
        return y == 0 ? p.at(639 - x, 0) : p.at(x, y);
    }));
    // Up at the top edge and End at the right edge let the key wait; Down does not.
    ViewerRun up = RunViewerScript(*largePath, "h ~x Up ~x shot");
    // The whole screen is mirrored here, which shows that the drawing for Up ran to the end
    // although a key was waiting. It also repairs the rows that the stopped 'h' had left.
    EXPECT_TRUE(Shows(up.shots[0], colours, mirrored(0, 0))) << "Up";
    ViewerRun end = RunViewerScript(*largePath, "h ~x End ~x shot");
    EXPECT_TRUE(Shows(end.shots[0], colours, mirrored(160, 0))) << "End";
    ViewerRun down = RunViewerScript(*largePath, "h ~x Down ~x shot");
    // Down moves the origin to row 25, but again only one row gets drawn: row 0 shows picture row
    // 25 mirrored, and the rest is still the untouched start picture.
    EXPECT_TRUE(Shows(down.shots[0], colours, [&](int x, int y) {
        return y == 0 ? p.at(639 - x, 25) : p.at(x, y);
    })) << "Down";
}

TEST_F(ViewHeadlessTest, KeysNeverStopADrawingInThe256ColourMode) {
    ViewerRun typed = RunViewerScript(*smallPath, "h ~x shot");
    ViewerRun plain = RunViewerScript(*smallPath, "h shot");
    ASSERT_EQ(typed.shots.size(), 1u);
    ASSERT_EQ(plain.shots.size(), 1u);
    // Two missing screenshots would compare equal, so one of them is first shown to hold a
    // picture.
    EXPECT_NE(typed.shots[0].width, 0);
    EXPECT_EQ(typed.shots[0], plain.shots[0]);
}

}  // namespace
