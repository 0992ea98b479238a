// The colours of an animation: the union of all its tables, the combined palette chosen
// from it, and each table's map from its indices to display indices.
#include <cstring>

#include "decode/gif.h"
#include "decode/gif_animation.h"
#include "load/colour.h"
#include "load/colour_choice.h"
#include "load/image.h"
#include "load/image_file.h"
#include "load/video_mode.h"
#include "platform/graph.h"

namespace {

// Every distinct colour of the file's tables, black first, with a weight for the colour
// choice (the pixels its frames cover, shared out over the table). Open addressing on
// the 24-bit colour; the first 256 colours keep their order as the union's indices.
constexpr uint32_t ColourSlots = 1u << 16;
constexpr uint32_t EmptySlot = 0xFFFFFFFFu;
struct ColourUnion {
    uint32_t key[ColourSlots];
    uint32_t weight[ColourSlots];
    uint16_t index[ColourSlots];    // union index while count stays within 256
    uint8_t rgb[256][3];
    uint32_t count = 0;             // distinct colours (stops growing when the slots run short)
};
ColourUnion colourUnion;

uint32_t SlotOf(uint32_t key) {
    uint32_t slot = (key * 2654435761u) >> 16;
    while (colourUnion.key[slot] != EmptySlot && colourUnion.key[slot] != key) slot = (slot + 1) & (ColourSlots - 1);
    return slot;
}

uint8_t UnionIndex(const uint8_t* rgb) {
    uint32_t key = static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
    uint32_t slot = SlotOf(key);
    return colourUnion.key[slot] == key ? static_cast<uint8_t>(colourUnion.index[slot]) : 0;
}

}  // namespace

void ClearColourUnion() {
    memset(colourUnion.key, 0xFF, sizeof colourUnion.key);
    colourUnion.count = 0;
}

void AddColour(const uint8_t* rgb, uint32_t weight) {
    ColourUnion& u = colourUnion;
    uint32_t key = static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
    uint32_t slot = SlotOf(key);
    if (u.key[slot] == key) {
        u.weight[slot] += weight;
        return;
    }
    if (u.count >= ColourSlots / 2) return;   // half full: later colours go uncounted
    u.key[slot] = key;
    u.weight[slot] = weight;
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
    if (a.manyColours) {
        BeginColourMapping(static_cast<int16_t>(count), 0);
        MapColourRow(tableColours, map, static_cast<int16_t>(count));
    } else {
        for (uint16_t i = 0; i < count; ++i) map[i] = UnionIndex(tableColours + 3 * i);
    }
    // The display's reduction of a paletted image, from the combined palette; a
    // four-level monochrome display shows the two-colour reduction in black and white.
    int16_t displayBits = displayInfo.bitsPerPixel;
    ReduceColoursOfDepths(map, static_cast<int16_t>(count), 8, displayBits == 2 ? 1 : displayBits);
    for (uint16_t i = count; i < 256; ++i) map[i] = a.black;
}

// The combined palette into the display: the union, or the colours chosen for it.
void SetUpColours() {
    GifAnimation& a = gifAnimation;
    ColourUnion& u = colourUnion;
    for (PaletteEntry& entry : palette) entry = PaletteEntry{};
    if (u.count <= 256) {
        for (uint32_t i = 0; i < u.count; ++i)
            palette[i] = PaletteEntry{static_cast<uint8_t>(u.rgb[i][0] >> 2), static_cast<uint8_t>(u.rgb[i][1] >> 2),
                                      static_cast<uint8_t>(u.rgb[i][2] >> 2)};
    } else {
        a.manyColours = 1;
        BeginColourChoice();
        for (uint32_t slot = 0; slot < ColourSlots; ++slot) {
            uint32_t key = u.key[slot];
            if (key == EmptySlot) continue;
            CountWeightedColour(static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 8),
                                static_cast<uint8_t>(key), u.weight[slot]);
        }
        ChooseColours(256, palette);
    }
    colourMapBuilt = 0;
    if (displayInfo.bitsPerPixel == 8) ProgramPalette(256);
    if (displayInfo.bitsPerPixel <= 2) {
        remapTable[0] = 0;
        remapTable[1] = 0x00FFFFFF;
        _remapallpalette(remapTable);
    }
    a.black = 0;
    memset(tableColours, 0, 3);
    uint8_t map[256];
    BuildFrameMap(1, map);   // the 16-colour map is built here, from the whole palette
    a.black = map[0];
}
