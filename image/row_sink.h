#pragma once
// Where every finished row goes: a still image's reduced to the colours the display
// shows, drawn as progress and kept in the row store; an animation frame's mapped to
// display indices onto the screen's row beneath it, and drawn as progress.
#include <cstdint>

// How the row reaches the store: rows that come in order top first, or each at its
// own place (interlaced and bottom-first rows).
enum : uint16_t { RowInOrder = 0, RowAtItsPlace = 1 };

// The finished row at imageInfo.currentRow (the caller moves the current row on). For a
// paletted image `pixels` holds count colour indices; the rest of the row length is
// colour 0. A row in a row image (the row buffer or the scratch buffer, behind its
// header) is reduced and shown where it lies, another is copied into the row buffer
// first, and one decoded in its own place in the store, in colours the display shows
// as they are, is only shown and counted. For a true-colour image `pixels` is
// trueColourRow, count pixels of red, green and blue: counted in the first pass (and
// shown in the preview's colours), mapped to display indices in the second. 1, or 0
// when the store failed to take the row.
int16_t DeliverRow(uint8_t* pixels, uint16_t count, uint16_t order);

// Where a frame's row goes: the picture's row it is drawn on, already there (an
// animation's screen), and the part of the frame's rectangle that lies on it.
struct FrameRowTarget {
    uint8_t* canvas = nullptr;        // the picture's row from the frame's left edge on
    int16_t left = 0;                 // the frame's left edge and this row on the screen
    int16_t y = 0;
    uint16_t shown = 0;               // pixels of the row inside the screen
    int16_t transparent = -1;         // the index left undrawn, -1 none
    const uint8_t* map = nullptr;     // table index -> display index; none: display indices already
    const uint8_t* colours = nullptr; // the table's colours: the whole row is mapped with diffusion
    uint16_t progress = 0;            // the first frame is loading: the row is shown as progress
};
// A frame's row of count table indices onto the target: the pixels inside the screen
// that are not transparent replace what is there. The caller stores the canvas row.
void DeliverFrameRow(const uint8_t* pixels, uint16_t count, const FrameRowTarget& target);

// A row shown before its image's own rows come (an interlace pass's, whose pixels stand
// as blocks for those still to come): pixels and count as for DeliverRow, reduced the
// same way and drawn on the screen rows y to y + rows - 1; neither counted nor stored.
// A true-colour image shows it in its first pass alone, in the preview's colours (its
// one pass on a direct-colour display dithers in row order and shows none).
void ShowPassRow(uint8_t* pixels, uint16_t count, uint16_t y, uint16_t rows);

// The file's data gives only rows first to end - 1 (a file cut short, or a stream that
// ended): the others show the image's colour index `colour`, reduced as a row is (black
// for a true-colour image), and cost nothing: they are not converted, counted, stored
// or shown, and the store reads them without holding them. A decoder that learns this
// before its first row (the rows of a bitmap stored bottom first lie at the end of the
// file) begins at row first; one that learns it at the end ends its load with LoadDone.
void LimitRowsToData(uint16_t first, uint16_t end, uint8_t colour);
// The same for the rows from the current one on, at the end of the data; the reason
// line says how far the format came ("PCX cut short after row 10 of 200; the rest shows
// as colour 0"). LoadDone.
int16_t EndRowsAtData(const char* format);
