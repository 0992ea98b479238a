// The adapter's record of the text written in a graphics mode: which character cells the
// text services drew, with what character and colours, kept beside graphics memory. A
// cell keeps its entry while its pixels stay as the text service left them (a scroll
// moves entries with their rows); drawing graphics over it or a mode set clears it.
#include <cstring>
#include <vector>

#include "platform/machine.h"

namespace {

struct WrittenEntry {
    uint8_t written = 0;
    uint8_t character = 0;
    uint8_t foreground = 0, background = 0;   // pixel values as stored
    uint64_t pixels = 0;                      // the cell's pixels as the text left them, hashed
};

struct WrittenText {
    const ModeInfo* mode = nullptr;   // the mode the record is laid out for
    std::vector<WrittenEntry> cells;  // textColumns x textRows, rows top first
};
WrittenText writtenText;

// The cell's pixel values folded into one number (cells partly off the screen fold -1
// for their missing pixels). A whole cell of a VGA mode is folded from the bytes that
// hold it, a scan line at a time: the same pixels give the same number either way it is
// taken, and this way the progress line's text costs little beside the rows it tops.
uint64_t HashCellPixels(int row, int column) {
    const ModeInfo* mode = video.mode;
    uint64_t h = 1469598103934665603ull;
    int left = column * 8, top = row * mode->cellHeight;
    if (!IsSuperVgaMode(mode) && left + 8 <= mode->width && top + mode->cellHeight <= mode->height) {
        for (int y = top; y < top + mode->cellHeight; y++) {
            uint64_t line = 0;
            if (mode->planes == 0) {
                std::memcpy(&line, vgaPlanes[0] + y * 320 + left, 8);
            } else {
                int offset = y * mode->bytesPerLine + column;
                for (int p = 0; p < mode->planes; p++) line |= static_cast<uint64_t>(vgaPlanes[p][offset]) << (8 * p);
            }
            h = (h ^ line) * 1099511628211ull;
        }
        return h;
    }
    for (int y = top; y < top + mode->cellHeight; y++)
        for (int x = left; x < left + 8; x++) h = (h ^ static_cast<uint64_t>(GetPixel(x, y) + 1)) * 1099511628211ull;
    return h;
}

// The record laid out for the mode in force; 0 in the text mode, which keeps its own cells.
int ReadyRecord() {
    const ModeInfo* mode = video.mode;
    if (mode == nullptr || mode->mode == 3) return 0;
    if (writtenText.mode != mode) {
        writtenText.mode = mode;
        writtenText.cells.assign(static_cast<size_t>(mode->textColumns) * static_cast<size_t>(mode->textRows),
                                 WrittenEntry{});
    }
    return 1;
}

}  // namespace

void ForgetWrittenText() {
    writtenText.mode = nullptr;
    writtenText.cells.clear();
}

void NoteWrittenCell(int row, int column, uint8_t character, uint8_t foreground, uint8_t background) {
    if (!ReadyRecord() || row < 0 || column < 0 || row >= TextRows() || column >= TextColumns()) return;
    int mask = video.mode->colours - 1;
    WrittenEntry& entry = writtenText.cells[static_cast<size_t>(row * TextColumns() + column)];
    entry = WrittenEntry{1, character, static_cast<uint8_t>(foreground & mask), static_cast<uint8_t>(background & mask),
                         HashCellPixels(row, column)};
}

void ScrollWrittenText() {
    if (!ReadyRecord()) return;
    size_t columns = static_cast<size_t>(TextColumns());
    std::vector<WrittenEntry>& cells = writtenText.cells;
    if (cells.size() < columns) return;
    for (size_t i = 0; i + columns < cells.size(); i++) cells[i] = cells[i + columns];
    for (size_t i = cells.size() - columns; i < cells.size(); i++) cells[i] = WrittenEntry{};
}

GraphicsTextGrid WrittenTextGrid() {
    const ModeInfo* mode = video.mode;
    if (mode == nullptr || mode->mode == 3) return GraphicsTextGrid{0, 0, 0};
    return GraphicsTextGrid{mode->textColumns, mode->textRows, mode->cellHeight};
}

void ReadWrittenText(WrittenCell* cells) {
    GraphicsTextGrid grid = WrittenTextGrid();
    if (!ReadyRecord()) return;
    for (int row = 0; row < grid.rows; row++) {
        for (int column = 0; column < grid.columns; column++) {
            WrittenEntry& entry = writtenText.cells[static_cast<size_t>(row * grid.columns + column)];
            // Pixels changed since the text was drawn: graphics went over the cell.
            if (entry.written && HashCellPixels(row, column) != entry.pixels) entry = WrittenEntry{};
            WrittenCell& cell = cells[row * grid.columns + column];
            cell = WrittenCell{entry.written, entry.character, 0, 0};
            if (entry.written) cell.foreground = ExpandDac(entry.foreground), cell.background = ExpandDac(entry.background);
        }
    }
}
