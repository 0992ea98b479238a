// The command loop through the headless front end: mode keys reload the image in
// their mode, and ESC and the right mouse button end the viewer.
#include <gtest/gtest.h>

#include <string>

#include "tests/support.h"
#include "tests/view/screenshot.h"

namespace {

class CommandsHeadlessTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        path = new std::string(WritePicture(PatternPicture(400, 300, 4), "modes.gif"));
    }
    static std::string* path;
};
std::string* CommandsHeadlessTest::path;

TEST_F(CommandsHeadlessTest, FunctionKeysReloadInTheirModes) {
    ViewerRun run = RunViewerScript(*path, "shot F2 shot F3 shot F4 shot F5 shot F6 shot F7 shot + F6 shot");
    EXPECT_EQ(run.status, 1) << run.err;
    ASSERT_EQ(run.shots.size(), 8u);
    const struct {
        const char* key;
        int width, height;
    } sizes[] = {{"start", 640, 480}, {"F2", 640, 200}, {"F3", 640, 480}, {"F4", 320, 200},
                 {"F5", 640, 200},    {"F6", 640, 480}, {"F7", 320, 200}, {"+ F6", 640, 480}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(run.shots[i].width, sizes[i].width) << sizes[i].key;
        EXPECT_EQ(run.shots[i].height, sizes[i].height) << sizes[i].key;
    }
    // Mode 18 again, and after a zoom the reload starts from the start view.
    EXPECT_EQ(run.shots[5], run.shots[0]);
    EXPECT_EQ(run.shots[7], run.shots[0]);
}

TEST_F(CommandsHeadlessTest, EscAndTheRightButtonQuitWithTheLoadStatus) {
    ViewerRun esc = RunViewerScript(*path, "Esc shot");
    EXPECT_EQ(esc.status, 1);
    EXPECT_EQ(esc.shots[0].width, 0);   // never taken: the viewer had ended

    ViewerRun click = RunViewerScript(*path, "LeftClick shot RightClick shot");
    EXPECT_EQ(click.status, 1);
    EXPECT_EQ(click.shots[0].width, 640);
    EXPECT_EQ(click.shots[1].width, 0);

    // Without a mouse driver the press is never asked for; the script's end quits.
    ViewerRun mouseless = RunViewerScript(*path, "RightClick shot", {"DOSPC_MOUSE=0"});
    EXPECT_EQ(mouseless.status, 1);
    EXPECT_EQ(mouseless.shots[0].width, 640);
}

}  // namespace
