// The colours of an animation: the union of all its tables, the combined palette chosen
// from it (or the first frame's colours until the frames' are chosen, and the switch to
// them), and each table's map from its indices to display indices.
#include <cstring>

#include "decode/gif.h"
#include "decode/gif_animation.h"
#include "image/colour.h"
#include "image/colour_choice.h"
#include "image/image.h"
#include "image/image_file.h"
#include "image/true_colour.h"
#include "image/video_mode.h"
#include "platform/graph.h"

namespace {

// Every distinct colour of the file's tables, black first. Open addressing on the colour
// as the display shows it; the first 256 colours keep their order as the union's indices.
constexpr uint32_t ColourSlots = 1024;
constexpr uint32_t EmptySlot = 0xFFFFFFFFu;
struct ColourUnion {
    uint32_t key[ColourSlots];
    uint16_t index[ColourSlots];    // union index while count stays within 256
    uint8_t rgb[256][3];
    uint32_t count = 0;             // distinct colours; it stops at 257, more than the display shows
    uint16_t nearest = 0;           // components taken at their nearest 6-bit values, as chosen colours are
};
ColourUnion colourUnion;

// A component as the display shows it: its top 6 bits, or its nearest 6-bit value.
uint8_t SixBits(uint8_t component) {
    return static_cast<uint8_t>(colourUnion.nearest ? (component * 63u + 127u) / 255u : component >> 2u);
}

// Colours are told apart as the display shows them, at 6 bits a component.
uint32_t ColourKey(const uint8_t* rgb) {
    return static_cast<uint32_t>(SixBits(rgb[0])) << 12 | static_cast<uint32_t>(SixBits(rgb[1])) << 6 | SixBits(rgb[2]);
}

uint32_t SlotOf(uint32_t key) {
    uint32_t slot = (key * 2654435761u) >> 22;
    while (colourUnion.key[slot] != EmptySlot && colourUnion.key[slot] != key) slot = (slot + 1) & (ColourSlots - 1);
    return slot;
}

uint8_t UnionIndex(const uint8_t* rgb) {
    uint32_t key = ColourKey(rgb);
    uint32_t slot = SlotOf(key);
    return colourUnion.key[slot] == key ? static_cast<uint8_t>(colourUnion.index[slot]) : 0;
}

}  // namespace

void ClearColourUnion() {
    memset(colourUnion.key, 0xFF, sizeof colourUnion.key);
    colourUnion.count = 0;
    colourUnion.nearest = 0;
}

void AddColour(const uint8_t* rgb) {
    ColourUnion& u = colourUnion;
    if (u.count > 256) return;   // more than the display shows: the colours are chosen
    uint32_t key = ColourKey(rgb);
    uint32_t slot = SlotOf(key);
    if (u.key[slot] == key) return;
    u.key[slot] = key;
    if (u.count < 256) {
        u.index[slot] = static_cast<uint16_t>(u.count);
        memcpy(u.rgb[u.count], rgb, 3);
    }
    u.count++;
}

uint8_t tableColours[256 * 3];

// Reads a colour table of 2^bits entries into tableColours; a byte missing at the end
// of the file reads as 0xFF, as the still image's tables do. The entries.
uint16_t ReadTableColours(int16_t bits) {
    uint16_t count = static_cast<uint16_t>(1u << bits);
    for (uint16_t i = 0; i < 3 * count; ++i) tableColours[i] = static_cast<uint8_t>(ReadImageByte());
    return count;
}

// Table index -> display index, for count entries of tableColours; the indices past the
// table show black.
void BuildFrameMap(uint16_t count, uint8_t* map) {
    GifAnimation& a = gifAnimation;
    if (a.manyColours && !a.choosing) {
        BeginColourMapping(static_cast<int16_t>(count), 0);
        MapColourRow(tableColours, map, static_cast<int16_t>(count));
    } else {
        for (uint16_t i = 0; i < count; ++i) map[i] = UnionIndex(tableColours + 3 * i);
    }
    // The display's reduction of a paletted image, from the combined palette; a
    // four-level monochrome display shows the two-colour reduction in black and white.
    // Colours chosen for a 16-colour display are its own.
    int16_t displayBits = displayInfo.bitsPerPixel;
    if (!(a.manyColours && displayBits == 4))
        ReduceColoursOfDepths(map, static_cast<int16_t>(count), 8, displayBits == 2 ? 1 : displayBits);
    for (uint16_t i = count; i < 256; ++i) map[i] = a.black;
}

namespace {

// The union's colours as the display's.
void ShowUnionColours() {
    const ColourUnion& u = colourUnion;
    for (uint32_t i = 0; i < u.count && i < 256; ++i)
        palette[i] = PaletteEntry{SixBits(u.rgb[i][0]), SixBits(u.rgb[i][1]), SixBits(u.rgb[i][2])};
}

// The union made of the first frame's colours alone: its table's but the transparent
// index's, and black unless the frame covers the whole screen with no transparent
// index, at their nearest 6-bit values as the colours chosen after them will be. 1 when
// they are at most `colours`.
int16_t FirstFrameColoursFit(uint16_t colours) {
    const GifAnimation& a = gifAnimation;
    ClearColourUnion();
    colourUnion.nearest = 1;
    bool covers = a.firstLeft == 0 && a.firstTop == 0 && a.firstRight >= a.screenWidth &&
                  a.firstBottom >= a.screenHeight && a.firstRight <= static_cast<uint16_t>(GifMaxWidth) &&
                  a.firstTransparent < 0;
    const uint8_t black[3] = {0, 0, 0};
    if (!covers) AddColour(black);
    for (uint16_t i = 0; i < a.firstEntries; ++i)
        if (static_cast<int16_t>(i) != a.firstTransparent) AddColour(a.firstColours + 3 * i);
    return colourUnion.count <= colours;
}

}  // namespace

// The combined palette into the display: the union when it is all the display needs,
// else colours chosen from the frames' pixels as a true-colour picture's are: 256, or
// the 16 of a 16-colour display, drawn with diffusion where they are not exact. The
// first frame alone never shows more colours than its table and black: when those fit,
// it shows in them at once, and the frames are counted while it shows.
void SetUpColours() {
    GifAnimation& a = gifAnimation;
    ColourUnion& u = colourUnion;
    int16_t displayBits = displayInfo.bitsPerPixel;
    int16_t colours = displayBits == 4 ? 16 : 256;
    for (PaletteEntry& entry : palette) entry = PaletteEntry{};
    if (u.count <= 256 && displayBits != 4) {
        ShowUnionColours();
    } else if (displayBits >= 4 && FirstFrameColoursFit(static_cast<uint16_t>(colours))) {
        ShowUnionColours();
        a.manyColours = 1;
        a.choosing = 1;
    } else {
        a.manyColours = 1;
        uint32_t distinct = CountGifFramePixels();
        ChooseColours(colours, palette);
        a.diffusing = displayBits >= 4 && trueColourDiffusion != 0 && distinct > static_cast<uint32_t>(colours);
    }
    colourMapBuilt = 0;
    if (displayBits == 8) ProgramPalette(256);
    if (displayBits == 4 && a.manyColours) ProgramPalette(16);
    if (displayBits <= 2) {
        remapTable[0] = 0;
        remapTable[1] = 0x00FFFFFF;
        _remapallpalette(remapTable);
    }
}

void MapGlobalColours() {
    GifAnimation& a = gifAnimation;
    const GifState& g = gifState;
    a.black = 0;
    memset(tableColours, 0, 3);
    uint8_t map[256];
    BuildFrameMap(1, map);   // the 16-colour map is built here, from the whole palette
    a.black = map[0];
    if (g.screenPacked & 0x80) {
        uint16_t count = static_cast<uint16_t>(1u << ((g.screenPacked & 7) + 1));
        memcpy(tableColours, a.globalColours, 3u * count);
        BuildFrameMap(count, a.globalMap);
    } else {
        // Without a global table, frames without a table of their own show black.
        memset(a.globalMap, a.black, sizeof a.globalMap);
    }
}

int16_t SwitchToChosenColours(uint32_t distinct) {
    GifAnimation& a = gifAnimation;
    const ColourUnion& u = colourUnion;
    int16_t colours = displayInfo.bitsPerPixel == 4 ? 16 : 256;
    // The screen's indices are the union's: its colours are what they show.
    static uint8_t shown[256 * 3];
    memset(shown, 0, sizeof shown);
    for (uint32_t i = 0; i < u.count && i < 256; ++i) memcpy(shown + 3 * i, u.rgb[i], 3);
    for (PaletteEntry& entry : palette) entry = PaletteEntry{};
    ChooseColours(colours, palette);
    a.diffusing = trueColourDiffusion != 0 && distinct > static_cast<uint32_t>(colours);
    a.choosing = 0;
    colourMapBuilt = 0;
    int16_t ok = MapCanvasColours(shown, a.diffusing);
    MapGlobalColours();
    // What the first frame covers was black before it: restoring it is clearing it.
    if (a.current.disposal == 3) {
        DropSaved();
        a.current.disposal = 2;
    }
    return ok;
}
