// The status line's text on a row too short for it: the depth goes first, then the size,
// then the middle of the name; the zoom and the slideshow always stay.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "load/load.h"
#include "tests/support.h"
#include "view/status_line.h"
#include "view/view_state.h"

namespace {

// Sets the shared status line, image info and view state by hand, has the status text composed for
// a given column count and compares it with the exact wording expected. A second check measures
// the width the text takes on the row, where double gaps count as single ones at 40 columns or
// fewer. No image is loaded.
class StatusFitTest : public MachineTest {};

// What the row shows: on 40 columns the gaps between the parts close up.
std::string Shown(const std::string& text, int columns) {
    if (columns > 40) return text;
    std::string closed;
    // A space is dropped when another follows, so the last of each run stays: "sample.gif  320 x
    // 200  8 bit GIF  zoom 2x" shrinks from 41 characters to 38.
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ')) closed += text[i];
    return closed;
}

TEST_F(StatusFitTest, DropsTheLeastUsefulPartsFirst) {
    struct Case {
        const char* subject;
        const char* place;
        int16_t width, height, bits, zoom;
        uint32_t tenths;
        int16_t columns;
        const char* want;
    } cases[] = {
        {"sample.gif", "1/3", 320, 200, 8, 0, 0, 80, "sample.gif  1/3  320 x 200  8 bit GIF  zoom 1x"},
        {"sample.gif", "1/3", 320, 200, 8, 0, 0, 40, "sample.gif  1/3  320 x 200  zoom 1x"},
        {"sample.gif", "", 320, 200, 8, 2, 0, 40, "sample.gif  320 x 200  8 bit GIF  zoom 2x"},
        {"sample.gif", "1/3", 320, 200, 8, -4, 50, 40, "sample.gif  1/3  zoom 1/4x  slideshow 5 s"},
        {"holiday_photos_2026_beach_sunset.gif", "12/345", 320, 200, 8, 0, 5, 40,
         "hol~gif  12/345  zoom 1x  slideshow 0.5 s"},
        {"holiday_photos_2026_beach_sunset.gif", "12/345", 320, 200, 8, 0, 0, 40,
         "holiday_pho~_sunset.gif  12/345  zoom 1x"},
        {"holiday_photos_2026_beach_sunset.gif", "12/345", 320, 200, 8, 0, 5, 80,
         "holiday_photos_2026_beach_sunset.gif  12/345  zoom 1x  slideshow 0.5 s"},
    };
    for (const Case& c : cases) {
        snprintf(statusLine.subject, sizeof statusLine.subject, "%s", c.subject);
        snprintf(statusLine.place, sizeof statusLine.place, "%s", c.place);
        imageInfo.format = FormatGif;
        imageInfo.width = c.width;
        imageInfo.height = c.height;
        imageInfo.fileBits = c.bits;
        viewState.zoomLevel = c.zoom;
        // In tenths of a second: 5 gives "0.5 s", 50 gives "5 s", and 0 leaves the slideshow part
        // out.
        statusLine.slideshowTenths = c.tenths;
        char text[400];
        ComposeFittingStatusText(text, sizeof text, c.columns);
        EXPECT_EQ(std::string(text), c.want) << c.subject << " on " << c.columns;
        // The limit is two less than the columns, so 38 on a 40-column row, which the third case
        // fills exactly.
        EXPECT_LE(Shown(text, c.columns).size(), static_cast<size_t>(c.columns - 2)) << text;
    }
}

}  // namespace
