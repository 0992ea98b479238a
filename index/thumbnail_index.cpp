// The thumbnail index: the page's layout, its colours chosen for the thumbnails shown,
// the keys that move the selection, and the loop that makes thumbnails between keys.
#include "index/thumbnail_index.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "index/thumbnails.h"
#include "image/colour_choice.h"
#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "shell/browse.h"
#include "shell/image_list.h"
#include "shell/list_entries.h"
#include "shell/marks.h"
#include "shell/viewer.h"
#include "view/drawn_name.h"
#include "view/negative.h"
#include "view/output.h"
#include "view/scan_codes.h"
#include "view/status_line.h"

ThumbnailIndex thumbnailIndex;

namespace {

// The modes the index tries, best first: the Super VGA's 256-colour modes, largest first
// (the memory decides which it holds), 16 colours (VGA, EGA, then the 200-line ones),
// then two colours (MCGA, CGA, Hercules).
const int16_t IndexModes[] = {0x107, 0x105, 0x103, 0x101, 18, 16, 14, 13, 17, 6, 8, 0};

constexpr int16_t CellWidth = 128;
constexpr uint8_t Black = 0;
constexpr uint8_t FrameGrey = 1;       // the frames of the cells not selected
constexpr uint8_t FirstChosen = 2;     // 13 colours chosen for the page's thumbnails (253 of 256)
constexpr uint8_t White = 15;          // the selected frame and the text

// A page whose thumbnails are all made within this many milliseconds of its framing
// appears whole; one that takes longer shows them as they come.
constexpr uint32_t HoldMs = 100;
// The colours chosen for a page: all but black, grey and white.
int16_t ChosenColours() { return static_cast<int16_t>(thumbnailIndex.colours - 3); }
// The register of chosen colour i: 2 to 14, then from 16 on, past white.
uint8_t ChosenSlot(int16_t i) { return static_cast<uint8_t>(i < White - FirstChosen ? FirstChosen + i : i + 3); }

int32_t PageSize() { return static_cast<int32_t>(thumbnailIndex.columns) * thumbnailIndex.rows; }
int32_t LastPlace() { return static_cast<int32_t>(thumbnailIndex.entries.size()) - 1; }

uint8_t SelectedColour() { return thumbnailIndex.colours == 2 ? 1 : White; }
uint8_t FrameColour() { return thumbnailIndex.colours == 2 ? 1 : FrameGrey; }

// The top left pixel of the cell of a place on the page shown.
void CellCorner(int32_t place, int16_t* x, int16_t* y) {
    const ThumbnailIndex& ix = thumbnailIndex;
    int32_t cell = place - ix.pageStart;
    videoconfig config;
    _getvideoconfig(&config);
    int16_t margin = static_cast<int16_t>((config.numxpixels - ix.columns * ix.cellWidth) / 2 & ~7);
    *x = static_cast<int16_t>(margin + (cell % ix.columns) * ix.cellWidth);
    *y = static_cast<int16_t>((cell / ix.columns) * ix.cellHeight);
}

int16_t SetIndexMode() {
    ThumbnailIndex& ix = thumbnailIndex;
    for (const int16_t* mode = IndexModes; *mode != 0; ++mode) {
        if (_setvideomode(*mode) == 0) continue;
        videoconfig config;
        _getvideoconfig(&config);
        ix.mode = *mode;
        ix.colours = config.bitsperpixel >= 8 ? 256 : config.bitsperpixel >= 4 ? 16 : 2;
        LayOutIndex(config.numxpixels, config.numypixels, config.numtextrows);
        return 1;
    }
    return 0;
}

// The page's colours into the palette registers, and the colours they show (an EGA shows
// fewer) as the ones the thumbnails are mapped to.
void ProgramPageColours() {
    ThumbnailIndex& ix = thumbnailIndex;
    int32_t colours[16];
    if (ix.colours == 256) {
        VideoLoadDacBlock(0, 256, &ix.shown[0].red);
    } else {
        for (int i = 0; i < 16; ++i)
            colours[i] = (int32_t{ix.shown[i].blue} << 16) | (int32_t{ix.shown[i].green} << 8) | ix.shown[i].red;
        _remapallpalette(colours);
    }
    uint8_t rgb[256 * 3];
    VideoReadDacBlock(0, static_cast<uint16_t>(ix.colours), rgb);
    PaletteEntry actual[256];
    for (int i = 0; i < ix.colours; ++i) actual[i] = PaletteEntry{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    UseColours(actual, ix.colours);
    // The negative: the thumbnails are still mapped to the colours themselves.
    if (ix.negative && ix.colours == 256) {
        for (int i = 0; i < 3 * 256; ++i) rgb[i] = static_cast<uint8_t>(63 - (rgb[i] & 63));
        VideoLoadDacBlock(0, 256, rgb);
    } else if (ix.negative) {
        ComplementColours(colours, 16);
        _remapallpalette(colours);
    }
}

// The 16 (or 256) colours for the thumbnails of the page that are ready: black, the frame
// grey and white kept for the frames and the text, 13 (or 253) chosen from the
// thumbnails' own pixels.
void ChoosePageColours() {
    ThumbnailIndex& ix = thumbnailIndex;
    for (PaletteEntry& colour : ix.shown) colour = PaletteEntry{};
    if (ix.colours == 2) {
        ix.shown[1] = PaletteEntry{63, 63, 63};
        ProgramPageColours();
        return;
    }
    ix.shown[FrameGrey] = PaletteEntry{32, 32, 32};
    ix.shown[White] = PaletteEntry{63, 63, 63};
    BeginColourChoice();
    int32_t counted = 0;
    for (int32_t place = ix.pageStart; place <= LastPlace() && place < ix.pageStart + PageSize(); ++place) {
        Thumbnail* thumbnail = FindThumbnail(ix.entries[static_cast<size_t>(place)]);
        if (thumbnail == nullptr || thumbnail->failed) continue;
        CountColours(thumbnail->rgb.data(), static_cast<int32_t>(thumbnail->width) * thumbnail->height);
        counted++;
    }
    ix.pageChosen = counted != 0;
    if (counted != 0) {
        PaletteEntry chosen[256];
        int16_t n = ChooseColours(ChosenColours(), chosen);
        for (int16_t i = 0; i < ChosenColours(); ++i) ix.shown[ChosenSlot(i)] = i < n ? chosen[i] : PaletteEntry{};
    }
    ProgramPageColours();
}

// Draws a line pixel by pixel (the library has points and rectangles).
void DrawLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    int16_t steps = static_cast<int16_t>(std::max(std::abs(x1 - x0), std::abs(y1 - y0)));
    for (int16_t i = 0; i <= steps; ++i) {
        int16_t x = static_cast<int16_t>(x0 + (steps == 0 ? 0 : (x1 - x0) * i / steps));
        int16_t y = static_cast<int16_t>(y0 + (steps == 0 ? 0 : (y1 - y0) * i / steps));
        _setpixel(x, y);
    }
}

// The frame of a cell: three pixels wide when selected, one in the frame colour else.
void DrawFrame(int32_t place) {
    const ThumbnailIndex& ix = thumbnailIndex;
    int16_t x, y;
    CellCorner(place, &x, &y);
    int16_t right = static_cast<int16_t>(x + ix.cellWidth - 1);
    int16_t bottom = static_cast<int16_t>(y + ix.cellHeight - ix.textHeight - 1);
    int selected = place == ix.selected;
    for (int16_t inset = 0; inset < 3; ++inset) {
        uint8_t colour = selected ? SelectedColour() : inset == 1 ? FrameColour() : Black;
        _setcolor(colour);
        _rectangle(_GBORDER, static_cast<int16_t>(x + inset), static_cast<int16_t>(y + inset),
                   static_cast<int16_t>(right - inset), static_cast<int16_t>(bottom - inset));
    }
}

// The thumbnail in its box, mapped to the page's colours with error diffusion; a failure
// as a crossed box. Nothing while it is not made.
void DrawThumbnail(int32_t place) {
    const ThumbnailIndex& ix = thumbnailIndex;
    Thumbnail* thumbnail = FindThumbnail(ix.entries[static_cast<size_t>(place)]);
    if (thumbnail == nullptr) return;
    int16_t x, y;
    CellCorner(place, &x, &y);
    int16_t left = static_cast<int16_t>(x + 4), top = static_cast<int16_t>(y + 4);
    if (thumbnail->failed) {
        _setcolor(FrameColour());
        int16_t right = static_cast<int16_t>(left + ix.boxWidth - 1), bottom = static_cast<int16_t>(top + ix.boxHeight - 1);
        DrawLine(left, top, right, bottom);
        DrawLine(left, bottom, right, top);
        return;
    }
    uint16_t w = thumbnail->width, h = thumbnail->height;
    // Rows start on a whole byte of the planes, which the blit copies fastest.
    left = static_cast<int16_t>(x + 8 + ((ix.boxWidth - w) / 2 & ~7));
    top = static_cast<int16_t>(top + (ix.boxHeight - h) / 2);
    static uint8_t indices[CellWidth];
    static uint8_t image[4 + CellWidth];
    uint16_t blitWidth = static_cast<uint16_t>(ix.colours == 256 ? 8 * w : w);
    image[0] = static_cast<uint8_t>(blitWidth);
    image[1] = static_cast<uint8_t>(blitWidth >> 8);
    image[2] = 1;
    image[3] = 0;
    BeginColourMapping(static_cast<int16_t>(w), 1);
    for (uint16_t row = 0; row < h; ++row) {
        MapColourRow(thumbnail->rgb.data() + static_cast<size_t>(row) * w * 3, indices, static_cast<int16_t>(w));
        if (ix.colours == 256) memcpy(image + 4, indices, w);
        else if (ix.colours == 2) PackRowMono(image + 4, indices, w);
        else PackRowPlanes(image + 4, indices, static_cast<uint16_t>(4 * ((w + 7) / 8)), w);
        _putimage(left, static_cast<int16_t>(top + row), image, _GPSET);
    }
}

// A marked cell has a square in front of its name (in the text row's first character
// cell, which the name leaves free).
void DrawMark(int32_t place) {
    const ThumbnailIndex& ix = thumbnailIndex;
    int16_t x, y;
    CellCorner(place, &x, &y);
    int16_t row = static_cast<int16_t>((y + ix.cellHeight) / ix.textHeight - 1);   // from 0
    int16_t top = static_cast<int16_t>(row * ix.textHeight + (ix.textHeight - 6) / 2);
    _setcolor(IsMarked(ix.entries[static_cast<size_t>(place)]) ? SelectedColour() : Black);
    _rectangle(_GFILLINTERIOR, static_cast<int16_t>(x + 1), top, static_cast<int16_t>(x + 6), static_cast<int16_t>(top + 5));
}

// The file's name under its box, cut to the cell.
void DrawName(int32_t place) {
    const ThumbnailIndex& ix = thumbnailIndex;
    int16_t x, y;
    CellCorner(place, &x, &y);
    char name[256];
    MakeDrawableName(EntryShownName(ix.entries[static_cast<size_t>(place)]).c_str(), name, sizeof name);
    CutInTheMiddle(name, static_cast<uint16_t>(ix.cellWidth / 8 - 2));
    _settextcolor(White);
    if (ix.colours == 2) _settextcolor(1);
    _settextposition(static_cast<int16_t>((y + ix.cellHeight) / ix.textHeight), static_cast<int16_t>(x / 8 + 2));
    _outtext(name);
    DrawMark(place);
}

// The status line of the index: the selected file and its place, and why it cannot be
// shown when it cannot; on while S has it on, and always for a failure.
void DrawIndexStatus() {
    const ThumbnailIndex& ix = thumbnailIndex;
    int32_t entry = ix.entries[static_cast<size_t>(ix.selected)];
    Thumbnail* thumbnail = FindThumbnail(entry);
    bool failed = thumbnail != nullptr && thumbnail->failed;
    if (!statusLine.shown && !failed) {
        ClearStatusLineRoom();
        return;
    }
    char name[256], text[600];
    MakeDrawableName(EntryShownName(entry).c_str(), name, sizeof name);
    snprintf(text, sizeof text, "%s  %d/%d%s%s%s", name, static_cast<int>(ix.selected + 1),
             static_cast<int>(ix.entries.size()), MarkNote(entry), failed ? "  " : "", failed ? thumbnail->reason.c_str() : "");
    DrawStatusText(text);
}

// The page afresh; cleared first unless the mode has just been set, which clears it.
void DrawPage(int16_t clear) {
    ThumbnailIndex& ix = thumbnailIndex;
    if (clear) _clearscreen(_GCLEARSCREEN);
    ix.pageBegun = ClockMilliseconds();
    ix.held = 0;
    ChoosePageColours();
    int32_t end = std::min(LastPlace() + 1, ix.pageStart + PageSize());
    for (int32_t place = ix.pageStart; place < end; ++place) {
        DrawFrame(place);
        DrawName(place);
    }
    for (int32_t place = ix.pageStart; place < end; ++place) DrawThumbnail(place);
    DrawIndexStatus();
}

void Select(int32_t place) {
    ThumbnailIndex& ix = thumbnailIndex;
    int32_t before = ix.selected;
    ix.selected = place;
    int32_t pageStart = place - place % PageSize();
    if (pageStart != ix.pageStart) {
        ix.pageStart = pageStart;
        DrawPage(1);
        return;
    }
    DrawFrame(before);
    DrawFrame(place);
    DrawIndexStatus();
}

// The next thumbnail the page lacks, made; the page's colours chosen again with it.
// 0 when the page is complete.
int16_t MakeNextThumbnail() {
    ThumbnailIndex& ix = thumbnailIndex;
    int32_t end = std::min(LastPlace() + 1, ix.pageStart + PageSize());
    for (int32_t place = ix.pageStart; place < end; ++place) {
        int32_t entry = ix.entries[static_cast<size_t>(place)];
        if (FindThumbnail(entry) != nullptr) continue;
        int16_t made = MakeThumbnail(entry, ix.boxWidth, ix.boxHeight, ix.pixelAspect);
        if (made == ThumbnailNoImage) {
            ix.entries.erase(ix.entries.begin() + place);
            if (ix.entries.empty()) return 0;   // not so while the image shown is in it
            if (ix.selected > place || ix.selected > LastPlace()) ix.selected--;
            DrawPage(1);
            return 1;
        }
        // The load may have changed the screen's colours: the page's own go back. A page
        // made within HoldMs of its framing is drawn whole with its last thumbnail, so that
        // each is mapped once; after that, the colours are chosen with the first thumbnail
        // drawn (and those held) and again, for all, with the last, so that a page costs
        // two mappings of each thumbnail, not one for each arrival.
        Thumbnail* thumbnail = made ? FindThumbnail(entry) : nullptr;
        bool last = true;
        for (int32_t other = place + 1; other < end && last; ++other)
            last = FindThumbnail(ix.entries[static_cast<size_t>(other)]) != nullptr;
        if (made && !last && ClockMilliseconds() - ix.pageBegun < HoldMs) {
            ix.held = 1;
            ProgramPageColours();
            if (place == ix.selected) DrawIndexStatus();
            return 1;
        }
        bool good = thumbnail != nullptr && !thumbnail->failed;
        bool choose = made && ix.colours >= 16 && (last || (ix.pageChosen == 0 && (good || ix.held)));
        if (choose) ChoosePageColours();
        else ProgramPageColours();
        if (made) {
            for (int32_t other = ix.pageStart; other < end; ++other)
                if (other == place || (choose && last) || ix.held) DrawThumbnail(other);
            ix.held = 0;
        }
        if (made && place == ix.selected) DrawIndexStatus();
        return 1;
    }
    return 0;
}

// Enter: the selected image, as Space shows one. -1 when it cannot be shown and the
// index stays; else the result for the command loop.
int16_t OpenSelected() {
    ThumbnailIndex& ix = thumbnailIndex;
    int32_t entry = ix.entries[static_cast<size_t>(ix.selected)];
    Thumbnail* thumbnail = FindThumbnail(entry);
    if (thumbnail != nullptr && thumbnail->failed) return -1;
    int16_t status = ShowListEntry(entry);
    if (status == LoadDone) return 0;
    if (status == LoadAborted) return 1;
    ReportImageLoad(EntryPath(entry), status);
    NoteThumbnailFailure(entry, loadReason[0] != 0 ? loadReason : LoadStatusText(status));
    int16_t set = SetIndexMode();
    DrawPage(set == 0);
    return -1;
}

}  // namespace

void ResetThumbnailIndex() { thumbnailIndex = ThumbnailIndex{}; }

void LayOutIndex(int16_t screenWidth, int16_t screenHeight, int16_t textRows) {
    ThumbnailIndex& ix = thumbnailIndex;
    ix.textHeight = static_cast<int16_t>(textRows > 0 ? screenHeight / textRows : 8);
    int16_t usable = static_cast<int16_t>(screenHeight / ix.textHeight - 1);   // the status line below
    int16_t cellRows = static_cast<int16_t>(usable / 4);
    ix.rows = 4;
    if (cellRows < 4) {
        ix.rows = static_cast<int16_t>(usable / 4 > 0 ? usable / 4 : 1);
        cellRows = static_cast<int16_t>(usable / ix.rows);
    }
    ix.cellWidth = CellWidth;
    ix.columns = static_cast<int16_t>(screenWidth / CellWidth);
    ix.cellHeight = static_cast<int16_t>(cellRows * ix.textHeight);
    ix.boxWidth = static_cast<uint16_t>(CellWidth - 16);
    ix.boxHeight = static_cast<uint16_t>(ix.cellHeight - ix.textHeight - 8);
    // A 4:3 screen: a pixel is (width / height) x 3/4 as tall as it is wide; 1280 x 1024
    // is shown with square pixels.
    ix.pixelAspect = static_cast<uint16_t>(static_cast<int32_t>(screenWidth) * 3000 / (static_cast<int32_t>(screenHeight) * 4));
    if (static_cast<int32_t>(screenWidth) * 4 == static_cast<int32_t>(screenHeight) * 5) ix.pixelAspect = 1000;
}

int32_t IndexPlaceAfterKey(uint16_t keyWord) {
    const ThumbnailIndex& ix = thumbnailIndex;
    int32_t place = ix.selected;
    switch (static_cast<uint8_t>(keyWord >> 8)) {
    case ScanLeft: place -= 1; break;
    case ScanRight: place += 1; break;
    case ScanUp: place -= ix.columns; break;
    case ScanDown: place += ix.columns; break;
    case ScanPgUp: place -= PageSize(); break;
    case ScanPgDn: place += PageSize(); break;
    case ScanHome: case ScanCtrlHome: place = 0; break;
    case ScanEnd: case ScanCtrlEnd: place = LastPlace(); break;
    default: return ix.selected;
    }
    if (place < 0) place = (ix.selected < ix.columns || place + ix.columns <= 0) ? 0 : ix.selected;
    if (place > LastPlace()) place = LastPlace();
    return place;
}

int16_t ShowThumbnailIndex() { return ShowThumbnailIndexAt(imageList.shown); }

int16_t ShowThumbnailIndexAt(int32_t selectedEntry) {
    ThumbnailIndex& ix = thumbnailIndex;
    ix.entries.clear();
    // The list's images, and the named files that cannot be shown (crossed); files of
    // folders that are no images stay out.
    for (int32_t i = 0; i < static_cast<int32_t>(imageList.entries.size()); ++i) {
        const ListEntry& entry = imageList.entries[static_cast<size_t>(i)];
        if (entry.state != EntryLeftOut || entry.kind == EntryNamed) ix.entries.push_back(i);
    }
    if (ix.entries.empty() || SetIndexMode() == 0) return 0;
    ix.selected = 0;
    for (size_t place = 0; place < ix.entries.size(); ++place)
        if (ix.entries[place] == selectedEntry) ix.selected = static_cast<int32_t>(place);
    ix.pageStart = ix.selected - ix.selected % PageSize();
    ix.negative = 0;
    DrawPage(0);
    for (;;) {
        uint16_t key = 0;
        if (KeyPeek(&key)) {
            key = KeyRead();
            uint8_t character = static_cast<uint8_t>(key), scan = static_cast<uint8_t>(key >> 8);
            if (character == 27 || character == 'q' || character == 'Q') return 1;
            if (character == 'm' || character == 'M') {
                ToggleMark(ix.entries[static_cast<size_t>(ix.selected)]);
                DrawMark(ix.selected);
                DrawIndexStatus();
                continue;
            }
            if (scan == ScanEnter || scan == ScanKeypadEnter) {
                int16_t result = OpenSelected();
                if (result >= 0) return result;
                DrawIndexStatus();
                continue;
            }
            if (character == 'i' || character == 'I') {
                ix.negative = static_cast<uint8_t>(ix.negative ^ 1);
                ProgramPageColours();
                continue;
            }
            if (character == 's' || character == 'S') {
                statusLine.shown = static_cast<uint16_t>(statusLine.shown ^ 1);
                DrawIndexStatus();
                continue;
            }
            int32_t place = IndexPlaceAfterKey(key);
            if (place != ix.selected) Select(place);
            continue;
        }
        if (mousePresent != 0 && MouseButtonPresses(1) != 0) return 1;
        int16_t wheelX, wheelY;
        if (mousePresent != 0) MouseWheelMotion(&wheelX, &wheelY);   // the wheel does nothing here
        if (MakeNextThumbnail()) continue;
        DosIdle();
    }
}
