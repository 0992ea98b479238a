// The terminal's half blocks and the text the program writes in graphics modes: a
// picture is half blocks however its edges fall on the font's cells, written text comes
// once, at its place, as terminal text, the font's pixels under it are never blended
// into blocks, and the rest of the picture is as it would be without the text.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "frontends/testing.h"
#include "platform/frontend.h"
#include "platform/graph.h"
#include "tests/support.h"

namespace {

using TerminalTextTest = MachineTest;

const uint32_t halfBlock = 0x2580;

struct Frame {
    int columns, rows;
    std::vector<TerminalCellForTest> cells;
    const TerminalCellForTest& At(int x, int y) const { return cells[size_t(y) * size_t(columns) + size_t(x)]; }
    std::u32string Line(int y) const {
        std::u32string line;
        for (int x = 0; x < columns; x++) line += char32_t(At(x, y).glyph);
        return line;
    }
};

Frame BuildFrame(int columns, int rows) {
    TerminalFrameForTest("blocks", columns, rows, 0, 0);
    return Frame{columns, rows, TerminalCellsForTest()};
}

std::u32string Wide(const std::string& text) { return std::u32string(text.begin(), text.end()); }

// Where text is found on the frame: each (row, column) it starts at.
std::vector<std::pair<int, int>> Find(const Frame& frame, const std::string& text) {
    std::vector<std::pair<int, int>> found;
    for (int y = 0; y < frame.rows; y++) {
        std::u32string line = frame.Line(y);
        for (size_t at = line.find(Wide(text)); at != std::u32string::npos; at = line.find(Wide(text), at + 1))
            found.emplace_back(y, int(at));
    }
    return found;
}

// The test picture: cyan, a black square and a red rectangle whose top edges lie half
// way down a text row, on cell boundaries, so that the row's cells look like the font's
// lower-half block; a white bar (the text colour) away from them.
void DrawPicture(int width, int height, int cellHeight) {
    int16_t edge = static_cast<int16_t>(6 * cellHeight + cellHeight / 2);
    _setcolor(3);
    _rectangle(_GFILLINTERIOR, 0, 0, static_cast<int16_t>(width - 1), static_cast<int16_t>(height - 1));
    _setcolor(0);
    _rectangle(_GFILLINTERIOR, static_cast<int16_t>(width / 4), edge, static_cast<int16_t>(width / 2 - 1),
               static_cast<int16_t>(edge + 63));
    _setcolor(4);
    _rectangle(_GFILLINTERIOR, static_cast<int16_t>(width / 2 + 24), edge, static_cast<int16_t>(width - 25),
               static_cast<int16_t>(height / 2 + 60));
    _setcolor(15);
    _rectangle(_GFILLINTERIOR, 8, static_cast<int16_t>(height - 40), 40, static_cast<int16_t>(height - 37));
}

struct PictureCase {
    int16_t mode;
    int width, height, cellHeight;
    int columns, rows;
};
const PictureCase pictureCases[] = {
    {13, 320, 200, 8, 160, 50}, {13, 320, 200, 8, 80, 24}, {18, 640, 480, 16, 160, 50},
    {18, 640, 480, 16, 100, 40}, {19, 320, 200, 8, 133, 41}, {16, 640, 350, 14, 120, 35},
};

TEST_F(TerminalTextTest, PictureWithoutTextIsHalfBlocksOnly) {
    for (const PictureCase& c : pictureCases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " in " + std::to_string(c.columns) + " x " +
                     std::to_string(c.rows));
        ASSERT_NE(_setvideomode(c.mode), 0);
        DrawPicture(c.width, c.height, c.cellHeight);
        Frame frame = BuildFrame(c.columns, c.rows);
        int blocks = 0;
        for (const TerminalCellForTest& cell : frame.cells) {
            ASSERT_TRUE(cell.glyph == halfBlock || (cell.glyph == ' ' && cell.background == 0))
                << "a cell shows U+" << std::hex << cell.glyph;
            blocks += cell.glyph == halfBlock;
        }
        EXPECT_GT(blocks, c.columns * c.rows / 2);
    }
}

// Terminal cells whose pixels (widened by one) meet a cell of the text grid in rows
// firstRow to lastRow: the place the text may take.
struct TextArea {
    int firstRow, lastRow;        // of the text grid
    int firstColumn, endColumn;   // of the text grid
};
bool Touches(const TextArea& area, int x, int y, int width, int height, int cellHeight, int outWidth, int outHeight,
             int left, int top) {
    int x0 = (x - left) * width / outWidth - 1, x1 = (x - left + 1) * width / outWidth + 1;
    int y0 = 2 * (y - top) * height / outHeight - 1, y1 = 2 * (y - top + 1) * height / outHeight + 1;
    return x1 > area.firstColumn * 8 && x0 < area.endColumn * 8 && y1 > area.firstRow * cellHeight &&
           y0 < (area.lastRow + 1) * cellHeight;
}

TEST_F(TerminalTextTest, WrittenTextComesOnceAtItsPlaceAndLeavesThePictureAlone) {
    // mode 18 in 160 x 50: 133 x 100 half-cells from column 13 (a 16-line text row is
    // 3.3 half-cells); mode 13 in 100 x 30: 80 x 60 from column 10.
    struct Case {
        int16_t mode;
        int width, height, cellHeight, columns, rows, outWidth, outHeight, left;
        int16_t textRow, textColumn;   // 1-based, as the library counts
        const char* text;
        int wantRow, wantColumn;
    };
    const Case cases[] = {
        {18, 640, 480, 16, 160, 50, 133, 100, 13, 30, 1, " rects.gif  1/3  320 x 200  zoom 1x", 49, 13},
        {18, 640, 480, 16, 160, 50, 133, 100, 13, 11, 22, "a very long f~", 17, 13 + 35},
        {13, 320, 200, 8, 100, 30, 80, 60, 10, 25, 1, " walk.gif  2/2", 29, 10},
        {13, 320, 200, 8, 100, 30, 80, 60, 10, 7, 31, "name", 7, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_NE(_setvideomode(c.mode), 0);
        DrawPicture(c.width, c.height, c.cellHeight);
        Frame picture = BuildFrame(c.columns, c.rows);
        // The status line's way: a black band, then the text over it.
        int16_t top = static_cast<int16_t>((c.textRow - 1) * c.cellHeight);
        int16_t length = static_cast<int16_t>(std::string(c.text).size());
        _setcolor(0);
        _rectangle(_GFILLINTERIOR, static_cast<int16_t>((c.textColumn - 1) * 8), top,
                   static_cast<int16_t>((c.textColumn - 1 + length) * 8 - 1), static_cast<int16_t>(top + c.cellHeight - 1));
        _settextcolor(15);
        _settextposition(c.textRow, c.textColumn);
        _outtext(c.text);
        Frame text = BuildFrame(c.columns, c.rows);

        std::vector<std::pair<int, int>> want = {{c.wantRow, c.wantColumn}};
        EXPECT_EQ(Find(text, c.text), want);
        std::string word = std::string(c.text).substr(std::string(c.text).find_first_not_of(' '), 4);
        EXPECT_EQ(Find(text, word).size(), 1u) << "the text shows more than once";

        TextArea area{c.textRow - 1, c.textRow - 1, c.textColumn - 1, c.textColumn - 1 + length};
        std::set<uint32_t> pictureColours;
        for (const TerminalCellForTest& cell : picture.cells)
            pictureColours.insert(cell.foreground), pictureColours.insert(cell.background);
        uint32_t white = TextColour(15), black = TextColour(0);
        for (int y = 0; y < c.rows; y++) {
            for (int x = 0; x < c.columns; x++) {
                const TerminalCellForTest& have = text.At(x, y);
                const TerminalCellForTest& was = picture.At(x, y);
                if (!Touches(area, x, y, c.width, c.height, c.cellHeight, c.outWidth, c.outHeight, c.left, 0)) {
                    ASSERT_TRUE(have.glyph == was.glyph && have.foreground == was.foreground &&
                                have.background == was.background)
                        << "cell (" << x << ", " << y << ") away from the text changed";
                    continue;
                }
                // Near the text: letters, or blocks of the picture's colours and the
                // text's background, never a blend of the font's pixels.
                if (have.glyph != halfBlock) continue;
                for (uint32_t colour : {have.foreground, have.background})
                    ASSERT_TRUE(colour == black || (pictureColours.count(colour) && colour != white) ||
                                colour == was.foreground || colour == was.background)
                        << "cell (" << x << ", " << y << ") blends the font into #" << std::hex << colour;
            }
        }

        // Graphics drawn over the text: the picture as it was.
        DrawPicture(c.width, c.height, c.cellHeight);
        Frame again = BuildFrame(c.columns, c.rows);
        for (size_t i = 0; i < again.cells.size(); i++)
            ASSERT_TRUE(again.cells[i].glyph == picture.cells[i].glyph &&
                        again.cells[i].foreground == picture.cells[i].foreground &&
                        again.cells[i].background == picture.cells[i].background)
                << "cell " << i << " differs once the picture is drawn over the text";
    }
}

TEST_F(TerminalTextTest, RowsThatShareATerminalRowAndLongRunsKeepAllTheirText) {
    // 640 x 480 in 80 x 25: 67 x 50 half-cells from column 6, 19.2 scan lines a row, so
    // text rows 9 and 10 both have their middles in terminal row 7.
    ASSERT_NE(_setvideomode(18), 0);
    DrawPicture(640, 480, 16);
    _settextcolor(14);
    _settextposition(9, 1);
    _outtext("first line");
    _settextposition(10, 1);
    _outtext("second line");
    std::string wide = " a line of seventy characters, longer than the sixty-seven it may use";
    _settextposition(20, 1);
    _outtext(wide.c_str());
    Frame frame = BuildFrame(80, 25);
    std::vector<std::pair<int, int>> first = {{7, 6}}, second = {{8, 6}}, third = {{16, 6}};
    EXPECT_EQ(Find(frame, "first line"), first);
    EXPECT_EQ(Find(frame, "second line"), second);
    EXPECT_EQ(Find(frame, wide), third);
    const TerminalCellForTest& f = frame.At(6, 7);
    EXPECT_EQ(f.foreground, TextColour(14));
    EXPECT_EQ(f.background, TextColour(0));
}

}  // namespace
