// Names that would move or recolour text on a terminal, in the index and its status line:
// drawn quoted on their own row, so that every other cell is as under plain names.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/shell/key_runs.h"
#include "tests/support.h"

namespace {

using namespace browsetest;

// Where two screens differ, outside the given boxes (left, top, right, bottom, exclusive).
int DifferencesOutside(const Picture& a, const Picture& b, const std::vector<std::vector<int>>& boxes) {
    int count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            bool inside = false;
            for (const std::vector<int>& box : boxes) inside |= x >= box[0] && y >= box[1] && x < box[2] && y < box[3];
            if (!inside && a.At(x, y) != b.At(x, y)) count++;
        }
    return count;
}

TEST(IndexNames, HostileNamesKeepToTheirRowAndLeaveTheOtherCellsAlone) {
    const std::string spoof = "2" + std::string(12, '\n') + "SPOOF.bmp";
    const std::string escapes = "4\t\x1b[2J\x1b]0;x\x07\xff.bmp";
    std::vector<std::string> hostileNames = {"1a.bmp", spoof, "3c.bmp", escapes};
    std::vector<std::string> plainNames = {"1a.bmp", "2b.bmp", "3c.bmp", "4d.bmp"};
    std::vector<std::string> images = {Numbered(21), Numbered(22), Numbered(23), Numbered(24)};
    std::string hostile = ScratchDir(), plain = ScratchDir();
    for (size_t i = 0; i < images.size(); ++i) {
        std::filesystem::copy_file(images[i], hostile + "/" + hostileNames[i]);
        std::filesystem::copy_file(images[i], plain + "/" + plainNames[i]);
    }
    const char* script = "Enter shot S Right shot Right Right shot";
    KeyRun bad = RunWithKeys({hostile}, script), good = RunWithKeys({plain}, script);
    ASSERT_EQ(bad.shots.size(), 3u);
    ASSERT_EQ(good.shots.size(), 3u);
    ASSERT_EQ(bad.shots[0].width, 640);

    // Cells of 128 x 112; a name on the text row under its box, 14 columns from x + 8.
    std::vector<std::vector<int>> labels = {{128 + 8, 96, 256, 112}, {384 + 8, 96, 512, 112}};
    EXPECT_EQ(DifferencesOutside(bad.shots[0], good.shots[0], labels), 0);
    EXPECT_EQ(TextAt(bad.shots[0], 96, 128 + 8, 14), "$'2\\012~F.bmp'") << "quoted, cut in the middle";
    EXPECT_EQ(TextAt(bad.shots[0], 96, 384 + 8, 14), "$'4\\011~7.bmp'");
    EXPECT_EQ(TextAt(good.shots[0], 96, 128 + 8, 14), "2b.bmp");

    // Selected with the status line on: the page stays, the line names it quoted.
    std::vector<std::vector<int>> withLine = labels;
    withLine.push_back({0, 480 - 16, 640, 480});
    EXPECT_EQ(DifferencesOutside(bad.shots[1], good.shots[1], withLine), 0) << "the page is not wiped";
    EXPECT_EQ(BottomText(bad.shots[1]), "$'2\\012\\012\\012\\012\\012\\012\\012\\012\\012\\012\\012\\012SPOOF.bmp'  2/4");
    EXPECT_EQ(BottomText(good.shots[1]), "2b.bmp  2/4");
    EXPECT_EQ(DifferencesOutside(bad.shots[2], good.shots[2], withLine), 0);
    EXPECT_EQ(BottomText(bad.shots[2]), "$'4\\011\\033[2J\\033]0;x\\007\\377.bmp'  4/4");

    // In the view too, S shows the line with the name on it (too long for the size and
    // the depth beside it).
    KeyRun view = RunWithKeys({hostile + "/" + spoof}, "S shot");
    ASSERT_EQ(view.shots.size(), 1u);
    EXPECT_EQ(BottomText(view.shots[0]).rfind("$'2\\012\\012", 0), 0u) << BottomText(view.shots[0]);
    EXPECT_NE(BottomText(view.shots[0]).find("SPOOF.bmp'  zoom 1x"), std::string::npos) << BottomText(view.shots[0]);
}

}  // namespace
