// Keys while an animation plays, through the headless clock: A pauses and resumes, the
// view keys work on the moving picture, a function key reloads and restarts it, Space
// moves on and back, the help and the palette hold it while they show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/screens.h"
#include "tests/support.h"
#include "tests/view/screenshot.h"
#include "tools/gif_encoder.h"

namespace {

// Three frames of 100 ms on a 16 x 12 screen, for ever: each frame a full screen of its
// own colour with a different corner mark, so that turns and zooms show.
std::string Counter() {
    gifenc::Animation animation;
    animation.width = 16;
    animation.height = 12;
    animation.bits = 4;
    animation.palette = DistinctPalette(4);
    animation.loops = 0;
    for (int i = 0; i < 3; ++i) {
        gifenc::Frame frame;
        frame.width = 16;
        frame.height = 12;
        frame.pixels.assign(16 * 12, static_cast<uint8_t>(1 + i));
        frame.pixels[0] = 9;   // the top left corner
        animation.frames.push_back(frame);
    }
    return WriteScratchFile("counter.gif", gifenc::EncodeAnimation(animation));
}

// The frame a shot shows: 0, 1 or 2 by the colour at (8, 6) of the unturned picture.
int FrameOf(const Shot& shot, int x = 8, int y = 6) {
    static const std::vector<uint8_t> colours = DistinctPalette(4);
    uint32_t at = shot.At(x, y);
    for (int i = 0; i < 3; ++i) {
        const uint8_t* c = colours.data() + 3 * (1 + i);
        uint32_t want = 0;
        for (int k = 0; k < 3; ++k) want = want << 8 | ((c[k] >> 2) << 2 | (c[k] >> 6));
        if (at == want) return i;
    }
    return -1;
}

TEST(AnimationKeysTest, APausesAndResumes) {
    ViewerRun run = RunViewerScript(Counter(), "wait:100 shot A wait:500 shot A shot wait:100 shot");
    ASSERT_EQ(run.shots.size(), 4u) << run.err;
    EXPECT_EQ(FrameOf(run.shots[0]), 1);
    EXPECT_EQ(FrameOf(run.shots[1]), 1);   // paused for 500 ms
    EXPECT_EQ(FrameOf(run.shots[2]), 1);   // resumed: the frame keeps what was left of its delay
    EXPECT_EQ(FrameOf(run.shots[3]), 2);
}

TEST(AnimationKeysTest, ViewKeysWorkOnTheMovingPicture) {
    // Zoomed by 2 the frame fills 32 x 24; turned, the corner mark moves to the right.
    ViewerRun run = RunViewerScript(Counter(), "+ shot wait:100 shot ] wait:100 shot");
    ASSERT_EQ(run.shots.size(), 3u) << run.err;
    EXPECT_EQ(FrameOf(run.shots[0], 30, 22), 0);
    EXPECT_EQ(FrameOf(run.shots[1], 30, 22), 1);
    EXPECT_EQ(FrameOf(run.shots[1], 1, 1), -1);   // the mark, two pixels wide
    EXPECT_EQ(FrameOf(run.shots[2], 20, 30), 2);
    EXPECT_EQ(FrameOf(run.shots[2], 1, 1), 2);    // the mark has turned away
}

TEST(AnimationKeysTest, AFunctionKeyReloadsAndRestarts) {
    ViewerRun run = RunViewerScript(Counter(), "wait:100 shot F7 shot wait:100 shot F3 shot");
    ASSERT_EQ(run.shots.size(), 4u) << run.err;
    EXPECT_EQ(FrameOf(run.shots[0]), 1);
    EXPECT_EQ(FrameOf(run.shots[1]), 0);
    EXPECT_EQ(FrameOf(run.shots[2]), 1);
    EXPECT_EQ(run.shots[3].width, 640);   // the two-colour mode of 640 x 480, from the first frame again

    // In 16 colours one colour map serves every frame: each frame keeps a colour of its own.
    ViewerRun sixteen = RunViewerScript(Counter(), "F6 shot wait:100 shot wait:100 shot");
    ASSERT_EQ(sixteen.shots.size(), 3u) << sixteen.err;
    EXPECT_EQ(sixteen.shots[0].width, 640);
    uint32_t a = sixteen.shots[0].At(8, 6), b = sixteen.shots[1].At(8, 6), c = sixteen.shots[2].At(8, 6);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_NE(a, c);
    EXPECT_EQ(sixteen.shots[0].At(20, 6), 0u);   // past the screen's edge
}

TEST(AnimationKeysTest, SpaceMovesOnAndBackspaceRestarts) {
    std::string animation = Counter();
    std::string still = WriteScratchFile("still.gif", EncodeGif(PatternPicture(16, 12, 4)));
    std::string dir = ScratchDir();
    std::vector<std::string> shots;
    std::string keys = KeysWithShots("wait:100 shot Space wait:300 shot Backspace shot wait:100 shot", dir, &shots);
    ProcessResult result = RunProgram("viewer", {animation, still}, {"DOSPC_KEYS=" + keys});
    EXPECT_EQ(result.status, 1) << result.err;
    ASSERT_EQ(shots.size(), 4u);
    EXPECT_EQ(FrameOf(ReadShot(shots[0])), 1);
    EXPECT_EQ(FrameOf(ReadShot(shots[1])), -1);   // the still image, which nothing changes
    EXPECT_EQ(FrameOf(ReadShot(shots[2])), 0);
    EXPECT_EQ(FrameOf(ReadShot(shots[3])), 1);
}

TEST(AnimationKeysTest, HelpAndPaletteHoldItWhileTheyShow) {
    ViewerRun run = RunViewerScript(Counter(), "wait:50 F1 wait:400 x shot wait:50 shot P wait:400 shot x wait:99 shot wait:1 shot");
    ASSERT_EQ(run.shots.size(), 5u) << run.err;
    EXPECT_EQ(FrameOf(run.shots[0]), 0);   // 50 ms of the first frame's 100 before the help
    EXPECT_EQ(FrameOf(run.shots[1]), 1);
    EXPECT_EQ(FrameOf(run.shots[2]), -1);   // the palette's swatches, no frame drawn over them
    EXPECT_EQ(FrameOf(run.shots[3]), -1);   // the frame's 100 ms go on from the key after it
    EXPECT_EQ(FrameOf(run.shots[4]), 2);
}

// The help has a line for A below the others while an animation is shown, and only then.
TEST(AnimationKeysTest, HelpListsAWhileAnAnimationIsShown) {
    std::string still = WriteScratchFile("still.gif", EncodeGif(PatternPicture(16, 12, 4)));
    Shot stillHelp = RunViewerScript(still, "F1 shot").shots.at(0);
    Shot animationHelp = RunViewerScript(Counter(), "F1 shot").shots.at(0);
    ASSERT_EQ(stillHelp.width, 640);
    ASSERT_EQ(animationHelp.width, 640);
    bool lineDiffers = false, elsewhereDiffers = false;
    for (int y = 0; y < stillHelp.height; ++y)
        for (int x = 0; x < stillHelp.width; ++x)
            if (stillHelp.At(x, y) != animationHelp.At(x, y)) (y / 16 == 22 ? lineDiffers : elsewhereDiffers) = true;
    EXPECT_TRUE(lineDiffers);
    EXPECT_FALSE(elsewhereDiffers);
    EXPECT_EQ(std::string(animationHelpLine).find("A   "), 0u);
}

// ESC while the first frame loads cancels the load as it cancels any.
TEST(AnimationKeysTest, EscWhileTheFirstFrameLoadsCancels) {
    ViewerRun run = RunViewerScript(Counter(), "~Esc shot");
    EXPECT_EQ(run.status, 105) << run.err;
}

}  // namespace
