// Text written in a graphics mode, shown as terminal text over the half blocks: where the
// picture is shown smaller than the screen, a line of the PC's font (the status line, the
// index's names, a message) would shrink to a smear of half blocks. The PC records which
// cells its text services wrote; each run of such cells in a text row is written once as
// terminal text, from the column where its first cell falls on the picture, in the row
// where the text row's middle falls, and the font's pixels under it are not drawn.
#include <algorithm>

#include "frontends/terminal.h"
#include "platform/frontend.h"

namespace tty {
namespace {

// The output pixel whose span holds source pixel j (its centre falls in it).
int OutputOf(int j, int in, int out) {
    int i = int((2 * int64_t(j) + 1) * out / (2 * int64_t(in)));
    return std::min(std::max(i, 0), out - 1);
}

const WrittenCell* CellAt(int x, int y) {
    const GraphicsTextGrid& grid = terminal.textGrid;
    int row = y / grid.cellHeight, column = x >> 3;
    if (row >= grid.rows || column >= grid.columns) return nullptr;
    const WrittenCell* cell = terminal.written.data() + size_t(row) * size_t(grid.columns) + size_t(column);
    return cell->written ? cell : nullptr;
}

}  // namespace

int ReadGraphicsText(const ScreenShape& shape, const FrameLayout& layout) {
    GraphicsTextGrid& grid = terminal.textGrid;
    grid = WrittenTextGrid();
    if (grid.columns <= 0 || grid.rows <= 0 || grid.cellHeight <= 0) return 0;
    if (layout.outHeight >= shape.height) return 0;   // shown at full size
    terminal.written.resize(size_t(grid.columns) * size_t(grid.rows));
    ReadWrittenText(terminal.written.data());
    for (const WrittenCell& cell : terminal.written)
        if (cell.written) return 1;
    return 0;
}

uint32_t TextBackgroundIn(const BoxSpan& spanX, const BoxSpan& spanY) {
    const WrittenCell* centre = CellAt(spanX.first + spanX.count / 2, spanY.first + spanY.count / 2);
    if (centre) return centre->background;
    for (int y = spanY.first; y < spanY.first + spanY.count; y++)
        for (int x = spanX.first; x < spanX.first + spanX.count; x++)
            if (const WrittenCell* cell = CellAt(x, y)) return cell->background;
    return 0;
}

void WriteGraphicsText(const ScreenShape& shape, const FrameLayout& layout) {
    const GraphicsTextGrid& grid = terminal.textGrid;
    int pictureRows = (layout.outHeight + 1) / 2;
    int lastRow = -1;
    for (int r = 0; r < grid.rows; r++) {
        const WrittenCell* cells = terminal.written.data() + size_t(r) * size_t(grid.columns);
        int any = 0;
        for (int c = 0; c < grid.columns && !any; c++) any = cells[c].written;
        if (!any) continue;
        // Rows that fall in one terminal row take the rows after it, in order.
        int middle = std::min(r * grid.cellHeight + grid.cellHeight / 2, shape.height - 1);
        int row = layout.top + OutputOf(middle, shape.height, layout.outHeight) / 2;
        if (row <= lastRow) row = lastRow + 1;
        if (row >= layout.top + pictureRows || row >= terminal.rows) break;
        lastRow = row;
        TerminalCell* line = terminal.wanted.data() + size_t(row) * size_t(terminal.columns);
        // A run keeps its characters together and one column from the run before it;
        // one longer than the room its cells have goes on into the margin.
        int next = 0;
        for (int c = 0; c < grid.columns; c++) {
            if (!cells[c].written) continue;
            int x = std::max(layout.left + OutputOf(8 * c, shape.width, layout.outWidth), next);
            for (; c < grid.columns && cells[c].written; c++, x++) {
                if (x >= terminal.columns) continue;
                uint32_t glyph = cp437Unicode[cells[c].character];
                line[x] = TerminalCell{glyph, glyph == ' ' ? 0 : cells[c].foreground, cells[c].background};
            }
            next = x + 1;
        }
    }
}

}  // namespace tty
