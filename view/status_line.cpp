// The status line over the picture: its text from the image and the view, its colours
// from the screen's, drawn through the graphics library's text output.
#include "view/status_line.h"

#include <cstdio>
#include <cstring>

#include "load/load.h"
#include "load/video_mode.h"
#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/graph.h"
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
    int16_t colours = config.numcolors;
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

void ComposeStatusText(char* out, uint16_t size) {
    const ViewState& v = viewState;
    char zoom[24];
    if (v.zoomLevel > 0) snprintf(zoom, sizeof zoom, "zoom %dx", v.zoomLevel);
    else if (v.zoomLevel < 0) snprintf(zoom, sizeof zoom, "zoom 1/%dx", -v.zoomLevel);
    else snprintf(zoom, sizeof zoom, "zoom 1x");
    int length = snprintf(out, size, "%s  %d x %d  %d bit %s  %s", statusLine.subject, imageInfo.width,
                          imageInfo.height, imageInfo.bitsPerPixel, FormatName(imageInfo.format), zoom);
    if (statusLine.slideshowSeconds != 0 && length >= 0 && length < size)
        snprintf(out + length, static_cast<size_t>(size - length), "  slideshow %u s", statusLine.slideshowSeconds);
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
    ComposeStatusText(text, sizeof text);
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
