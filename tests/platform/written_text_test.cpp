// The adapter's record of text written in graphics modes: the cells the text services
// drew, their characters and colours, and what clears them again (graphics over a cell,
// a mode set) or moves them (a scroll).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/frontend.h"
#include "platform/graph.h"
#include "platform/testing.h"
#include "tests/support.h"

namespace {

using WrittenTextTest = MachineTest;

std::vector<WrittenCell> ReadCells() {
    GraphicsTextGrid grid = WrittenTextGrid();
    std::vector<WrittenCell> cells(static_cast<size_t>(grid.columns * grid.rows));
    ReadWrittenText(cells.data());
    return cells;
}

// The written cells as "row,column:character" in order.
std::string WrittenList() {
    GraphicsTextGrid grid = WrittenTextGrid();
    std::string list;
    std::vector<WrittenCell> cells = ReadCells();
    for (int i = 0; i < grid.columns * grid.rows; i++) {
        if (!cells[static_cast<size_t>(i)].written) continue;
        if (!list.empty()) list += ' ';
        list += std::to_string(i / grid.columns) + "," + std::to_string(i % grid.columns) + ":" +
                static_cast<char>(cells[static_cast<size_t>(i)].character);
    }
    return list;
}

uint32_t Expanded(int index) {
    uint32_t dac = DacColour(index), rgb = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        uint32_t c = (dac >> shift) & 0x3F;
        rgb = rgb << 8 | (c << 2 | c >> 4);
    }
    return rgb;
}

struct ModeCase {
    int16_t mode;
    int columns, rows, cellHeight;
    int16_t textColour;
};
const ModeCase modeCases[] = {
    {6, 80, 25, 8, 1}, {13, 40, 25, 8, 14}, {16, 80, 25, 14, 12}, {18, 80, 30, 16, 10}, {19, 40, 25, 8, 200},
};

TEST_F(WrittenTextTest, TextOutputIsRecordedWithItsCharactersAndColoursInEveryMode) {
    for (const ModeCase& c : modeCases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        ASSERT_NE(_setvideomode(c.mode), 0);
        GraphicsTextGrid grid = WrittenTextGrid();
        EXPECT_EQ(grid.columns, c.columns);
        EXPECT_EQ(grid.rows, c.rows);
        EXPECT_EQ(grid.cellHeight, c.cellHeight);
        EXPECT_EQ(WrittenList(), "");
        _setcolor(1);
        _rectangle(_GFILLINTERIOR, 0, 0, 200, 100);
        _settextcolor(c.textColour);
        _settextposition(3, 5);
        _outtext("Hi x");
        EXPECT_EQ(WrittenList(), "2,4:H 2,5:i 2,6:  2,7:x");
        std::vector<WrittenCell> cells = ReadCells();
        const WrittenCell& h = cells[static_cast<size_t>(2 * grid.columns + 4)];
        EXPECT_EQ(h.foreground, Expanded(c.textColour & (c.mode == 6 ? 1 : 255)));
        EXPECT_EQ(h.background, Expanded(0));
        // The BIOS write string and the teletype are text services too.
        VideoWriteString(0, static_cast<uint8_t>(c.textColour), 5, 0, "ok", 2);
        EXPECT_EQ(WrittenList(), "2,4:H 2,5:i 2,6:  2,7:x 5,0:o 5,1:k");
    }
}

TEST_F(WrittenTextTest, GraphicsOverACellClearsThatCellOnly) {
    struct Drawing {
        const char* name;
        void (*draw)();
    };
    // Each touches the cell at row 2, column 5 of mode 18 (pixels 40..47 x 32..47).
    const Drawing drawings[] = {
        {"a pixel", [] { _setcolor(4); _setpixel(47, 47); }},
        {"a rectangle", [] { _setcolor(4); _rectangle(_GBORDER, 44, 20, 46, 33); }},
        {"a blit", [] {
             static const uint8_t image[4 + 4] = {8, 0, 1, 0, 0xFF, 0, 0, 0};
             _putimage(40, 40, image, _GPSET);
         }},
        {"video memory", [] {
             PortWrite(0x3C4, 2);
             PortWrite(0x3C5, 0x0F);
             VideoMemoryRead(40 * 80 + 5);
             VideoMemoryWrite(40 * 80 + 5, 0x81);
         }},
    };
    for (const Drawing& d : drawings) {
        SCOPED_TRACE(d.name);
        ASSERT_NE(_setvideomode(18), 0);
        _settextcolor(15);
        _settextposition(3, 5);
        _outtext("abc");
        ASSERT_EQ(WrittenList(), "2,4:a 2,5:b 2,6:c");
        d.draw();
        EXPECT_EQ(WrittenList(), "2,4:a 2,6:c");
        // Text written there again is recorded again.
        _settextposition(3, 6);
        _outtext("B");
        EXPECT_EQ(WrittenList(), "2,4:a 2,5:B 2,6:c");
    }
}

TEST_F(WrittenTextTest, ModeSetForgetsAndScrollMovesTheRecord) {
    ASSERT_NE(_setvideomode(18), 0);
    _settextposition(2, 1);
    _outtext("up");
    ASSERT_NE(_setvideomode(18), 0);
    EXPECT_EQ(WrittenList(), "");
    // Text past the last row scrolls the rows up, the recorded ones with them.
    _settextposition(29, 1);
    _outtext("one\ntwo\n");
    EXPECT_EQ(WrittenList(), "27,0:o 27,1:n 27,2:e 28,0:t 28,1:w 28,2:o");
    // The text mode keeps its own cells; the record is empty there.
    ASSERT_NE(_setvideomode(3), 0);
    GraphicsTextGrid grid = WrittenTextGrid();
    EXPECT_EQ(grid.columns, 0);
    EXPECT_EQ(grid.rows, 0);
}

}  // namespace
