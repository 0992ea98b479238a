// The status line over the picture: its text from the image and the view, its colours
// from the screen's, drawn through the graphics library's text output.
#include "view/status_line.h"

#include <cstdio>
#include <cstring>

#include "image/image.h"
#include "image/video_mode.h"
#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/graph.h"
#include "view/drawn_name.h"
#include "view/view_state.h"

StatusLine statusLine;

namespace {

const char* FormatName(uint16_t format) {
    switch (format) {
    case FormatGif: return "GIF";
    case FormatBmp: return "BMP";
    case FormatPcx: return "PCX";
    case FormatPng: return "PNG";
    case FormatJpeg: return "JPEG";
    default: return "image";
    }
}

// Text cells of the mode: columns, rows and the cell's height in pixels.
struct TextGrid {
    int16_t columns, rows, cellHeight;
};
TextGrid ReadTextGrid() {
    videoconfig config;
    _getvideoconfig(&config);
    TextGrid grid{config.numtextcols, config.numtextrows, 8};
    if (grid.rows > 0) grid.cellHeight = static_cast<int16_t>(config.numypixels / grid.rows);
    // Only whole cells: a mode whose last row is cut short writes on the row above.
    if (grid.rows > 0 && grid.rows * grid.cellHeight > config.numypixels) grid.rows--;
    return grid;
}

// The brightness of colour index i on the screen, from the DAC.
int32_t Brightness(const uint8_t* rgb) { return 30 * rgb[0] + 59 * rgb[1] + 11 * rgb[2]; }

// The text colour: of the screen's colours, the one farthest in brightness from colour 0,
// the background that the library's text cells take.
int16_t TextColour() {
    videoconfig config;
    _getvideoconfig(&config);
    // A direct-colour mode has no palette, but its text is drawn in DAC colours.
    int16_t colours = config.numcolors == 0 ? 256 : config.numcolors;
    if (colours <= 4) return static_cast<int16_t>(colours - 1);
    static uint8_t dac[256 * 3];
    VideoReadDacBlock(0, static_cast<uint16_t>(colours), dac);
    int32_t background = Brightness(dac);
    int16_t best = 0;
    int32_t bestDistance = -1;
    for (int16_t i = 1; i < colours; ++i) {
        int32_t distance = Brightness(dac + 3 * i) - background;
        if (distance < 0) distance = -distance;
        if (distance > bestDistance) bestDistance = distance, best = i;
    }
    return best;
}

}  // namespace

void ResetStatusLine() { statusLine = StatusLine{}; }

void FormatTenths(uint32_t tenths, char* out, uint16_t size) {
    if (tenths % 10 == 0) snprintf(out, size, "%u", tenths / 10);
    else snprintf(out, size, "%u.%u", tenths / 10, tenths % 10);
}

namespace {

// Which of the line's parts the text holds; the zoom and the slideshow are always there.
enum : uint16_t { WithSize = 1, WithDepth = 2 };

void ComposeParts(char* out, uint16_t size, uint16_t parts, const char* subject) {
    const ViewState& v = viewState;
    char zoom[24];
    if (v.zoomLevel > 0) snprintf(zoom, sizeof zoom, "zoom %dx", v.zoomLevel);
    else if (v.zoomLevel < 0) snprintf(zoom, sizeof zoom, "zoom 1/%dx", -v.zoomLevel);
    else snprintf(zoom, sizeof zoom, "zoom 1x");
    char dimensions[32] = "", depth[32] = "", slideshow[48] = "";
    if (parts & WithSize) snprintf(dimensions, sizeof dimensions, "  %d x %d", imageInfo.width, imageInfo.height);
    if (parts & WithDepth) snprintf(depth, sizeof depth, "  %d bit %s", imageInfo.fileBits, FormatName(imageInfo.format));
    if (statusLine.slideshowTenths != 0) {
        char seconds[24];
        FormatTenths(statusLine.slideshowTenths, seconds, sizeof seconds);
        snprintf(slideshow, sizeof slideshow, "  slideshow %s s", seconds);
    }
    snprintf(out, size, "%s%s%s%s%s  %s%s", subject, statusLine.place[0] ? "  " : "", statusLine.place, dimensions,
             depth, zoom, slideshow);
}

// The text as a row of the given room shows it: on a short row (40 columns) the gaps
// between the parts close up.
size_t ShownLength(const char* text, int16_t columns) {
    size_t length = strlen(text);
    if (columns > 40) return length;
    size_t closed = 0;
    for (size_t i = 0; text[i] != 0; ++i)
        if (!(text[i] == ' ' && text[i + 1] == ' ')) closed++;
    return closed;
}

}  // namespace

void ComposeStatusText(char* out, uint16_t size) { ComposeParts(out, size, WithSize | WithDepth, statusLine.subject); }

void ComposeFittingStatusText(char* out, uint16_t size, int16_t columns) {
    // One column for the leading space and one short of the row's end.
    size_t room = columns > 2 ? static_cast<size_t>(columns - 2) : 0;
    // The least useful parts go first: the depth, then the size.
    static const uint16_t tries[] = {WithSize | WithDepth, WithSize, 0};
    for (uint16_t parts : tries) {
        ComposeParts(out, size, parts, statusLine.subject);
        if (ShownLength(out, columns) <= room) return;
    }
    // Then the name gives up its middle, so that its place, the zoom and the slideshow stay.
    char tail[120];
    ComposeParts(tail, sizeof tail, 0, "");
    size_t tailLength = ShownLength(tail, columns);
    // The cut name and the "~" in its middle.
    size_t keep = room > tailLength + 1 ? room - tailLength - 1 : 0;
    if (keep + 1 >= strlen(statusLine.subject)) return;
    char subject[sizeof statusLine.subject];
    snprintf(subject, sizeof subject, "%s", statusLine.subject);
    CutInTheMiddle(subject, static_cast<uint16_t>(keep + 1));
    ComposeParts(out, size, 0, subject);
}

int16_t StatusLineHeight() { return ReadTextGrid().cellHeight; }

int16_t StatusLineTop() {
    TextGrid grid = ReadTextGrid();
    return static_cast<int16_t>((grid.rows - 1) * grid.cellHeight);
}

void DrawStatusText(const char* text) {
    TextGrid grid = ReadTextGrid();
    if (grid.rows <= 0 || grid.columns <= 1) return;
    videoconfig config;
    _getvideoconfig(&config);
    int16_t top = static_cast<int16_t>((grid.rows - 1) * grid.cellHeight);
    _setcolor(0);
    _rectangle(_GFILLINTERIOR, 0, top, static_cast<int16_t>(config.numxpixels - 1),
               static_cast<int16_t>(top + grid.cellHeight - 1));
    // One column short of the row's end: text in the last column would wrap and scroll.
    char line[256];
    size_t room = static_cast<size_t>(grid.columns - 1);
    if (room > sizeof line - 2) room = sizeof line - 2;
    line[0] = ' ';
    // Where the row is too short (40 columns), the gaps between the parts close up first.
    static char closed[sizeof statusLine.message + 200];
    size_t length = strlen(text);
    if (length > room - 1 && grid.columns <= 40) {
        size_t n = 0;
        for (size_t i = 0; text[i] != 0 && n + 1 < sizeof closed; ++i)
            if (!(text[i] == ' ' && text[i + 1] == ' ')) closed[n++] = text[i];
        closed[n] = 0;
        text = closed;
        length = n;
    }
    if (length > room - 1) length = room - 1;
    memcpy(line + 1, text, length);
    line[length + 1] = 0;
    int16_t previous = _settextcolor(TextColour());
    _settextposition(grid.rows, 1);
    _outtext(line);
    _settextcolor(previous);
}

void DrawStatusLine() {
    if (!statusLine.shown) return;
    uint32_t until = 0;
    if (StatusMessageUp(&until)) {
        DrawStatusText(statusLine.message);
        return;
    }
    char text[sizeof statusLine.subject + 100];
    ComposeFittingStatusText(text, sizeof text, ReadTextGrid().columns);
    DrawStatusText(text);
}

void ShowStatusMessage(const char* text, uint32_t milliseconds) {
    snprintf(statusLine.message, sizeof statusLine.message, "%s", text);
    statusLine.messageUntil = ClockMilliseconds() + milliseconds;
    if (statusLine.messageUntil == 0) statusLine.messageUntil = 1;
    DrawStatusLine();
}

int16_t StatusMessageUp(uint32_t* until) {
    if (statusLine.message[0] == 0) return 0;
    *until = statusLine.messageUntil;
    return 1;
}

int16_t EndStatusMessage() {
    statusLine.message[0] = 0;
    DrawStatusLine();
    return 1;
}

void ClearStatusLineRoom() {
    // The picture is drawn again over it; colour 0 stays where the picture does not reach.
    _setcolor(0);
    videoconfig config;
    _getvideoconfig(&config);
    _rectangle(_GFILLINTERIOR, 0, StatusLineTop(), static_cast<int16_t>(config.numxpixels - 1),
               static_cast<int16_t>(config.numypixels - 1));
}
