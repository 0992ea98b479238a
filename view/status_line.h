#pragma once
// The status line: one line of text at the bottom of the screen, in the mode's own font,
// drawn over the picture (never into the row store) after every drawing of the view.
// `S` shows or hides it; while it is on, a passing message takes its place for a few seconds.
#include <cstdint>

struct StatusLine {
    uint16_t shown = 0;               // the line is on
    char subject[200] = {};           // what the shell says of the image: "porsche.gif"
    char place[32] = {};              // and of its place in a list: "3/12"; empty for one image
    uint32_t slideshowTenths = 0;     // a slideshow runs at this interval, in tenths of a second; 0: none
    char message[300] = {};           // a passing message, shown in place of the line
    uint32_t messageUntil = 0;        // clock time at which the message goes
};
extern StatusLine statusLine;

void ResetStatusLine();

// The line's text for the image on screen: "porsche.gif  3/12  640 x 480  8 bit GIF  zoom
// 2x", with "  slideshow 5 s" while a slideshow runs.
void ComposeStatusText(char* out, uint16_t size);
// The same for a row of that many text columns: where it is too long, the depth goes
// first, then the size, then the middle of the name; never the zoom or the slideshow.
void ComposeFittingStatusText(char* out, uint16_t size, int16_t columns);
// An interval in tenths of a second as the status line says it: "5", "0.5", "86400".
void FormatTenths(uint32_t tenths, char* out, uint16_t size);

// Draws the line (the message while one is up) when it is on; after a drawing of the view.
void DrawStatusLine();
// One line of text on the bottom text row, cut to fit, light on dark in the colours the
// screen has; the row the text takes counts from 1.
void DrawStatusText(const char* text);
// The bottom text row's top pixel row and height.
int16_t StatusLineTop();
int16_t StatusLineHeight();

// A message for milliseconds from now on, drawn at once.
void ShowStatusMessage(const char* text, uint32_t milliseconds);
// 1 when a message is up; *until says when it goes.
int16_t StatusMessageUp(uint32_t* until);
// Takes a message whose time is over down: the line comes back. 1 when one was taken down.
int16_t EndStatusMessage();
// The line's room to colour 0, before the picture is drawn again where the line was.
void ClearStatusLineRoom();
