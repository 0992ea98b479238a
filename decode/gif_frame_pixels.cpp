// The colours an animation shows, counted before its first frame: every frame decoded
// once to its table indices (nothing is composited), the indices each frame draws on
// the screen counted, and each colour weighed by the pixels that draw it for every
// frame they stay on the screen: until a later frame covers the rectangle they were
// drawn in whole, or their own disposal takes them away. Black weighs what the first
// frame leaves uncovered or lets show through, and the rectangles disposal 2 clears.
#include <cstring>

#include "decode/gif.h"
#include "decode/gif_animation.h"
#include "image/colour_choice.h"

namespace {

constexpr uint16_t NoColour = 0xFFFF;   // a colour past the numbers there are: not counted
constexpr uint32_t KeyCount = 1u << 18;

struct PixelCount {
    uint16_t numberOf[KeyCount];     // 6-bit colour key -> colour number, NoColour none yet
    uint32_t keyOf[65535];
    uint64_t weight[65536];          // pixels drawn; NoColour's is left out
    uint32_t colours = 0;
    uint32_t histogram[4][256];      // the decoding frame's indices drawn, four counts in turn
    uint32_t frame = 0;              // the frame being counted, 0 the first
};
PixelCount pixelCount;

// Colours of a frame still on the screen, drawn in a rectangle from frame `from` on.
struct ShownPart {
    uint16_t left = 0, top = 0, right = 0, bottom = 0;   // right and bottom past it
    uint32_t from = 0;
    uint16_t colours = 0;
    uint16_t number[257];
    uint32_t pixels[257];
};
// The parts kept on the screen at once; past them the oldest is counted as it stands.
constexpr uint16_t ShownLimit = 64;
struct ShownParts {
    ShownPart part[ShownLimit];
    uint16_t count = 0;
};
ShownParts shownParts;

// The nearest 6-bit value of an 8-bit component, as the colour choice takes it.
uint32_t SixBit(uint8_t component) { return (component * 63u + 127u) / 255u; }

uint16_t NumberOf(const uint8_t* rgb) {
    PixelCount& p = pixelCount;
    uint32_t key = SixBit(rgb[0]) << 12 | SixBit(rgb[1]) << 6 | SixBit(rgb[2]);
    if (p.numberOf[key] != NoColour) return p.numberOf[key];
    if (p.colours >= 65535) return NoColour;
    p.keyOf[p.colours] = key;
    p.weight[p.colours] = 0;
    p.numberOf[key] = static_cast<uint16_t>(p.colours);
    return static_cast<uint16_t>(p.colours++);
}

uint16_t Clipped(uint16_t start, uint16_t length, uint16_t limit) {
    if (start >= limit) return 0;
    return length < limit - start ? length : static_cast<uint16_t>(limit - start);
}

// The part of the frame's rectangle that lies on the screen, with no colours yet.
ShownPart FramePart(const GifFrame& f) {
    const GifAnimation& a = gifAnimation;
    ShownPart part;
    part.left = f.left;
    part.top = f.top;
    part.right = static_cast<uint16_t>(f.left + Clipped(f.left, f.width, a.screenWidth));
    part.bottom = static_cast<uint16_t>(f.top + Clipped(f.top, f.height, a.screenHeight));
    part.from = pixelCount.frame;
    return part;
}

uint32_t Area(const ShownPart& part) {
    return static_cast<uint32_t>(part.right - part.left) * static_cast<uint32_t>(part.bottom - part.top);
}

// The part's colours weighed by the frames it was shown in, up to frame `until`; every
// colour drawn weighs one frame at least, so that none is left out.
void CountPart(const ShownPart& part, uint32_t until) {
    uint32_t frames = until > part.from ? until - part.from : 1;
    for (uint16_t i = 0; i < part.colours; ++i) pixelCount.weight[part.number[i]] += uint64_t{part.pixels[i]} * frames;
}

// The part leaves the screen at frame `until`.
void ClosePart(uint16_t k, uint32_t until) {
    ShownParts& s = shownParts;
    CountPart(s.part[k], until);
    s.part[k] = s.part[--s.count];
}

void OpenPart(const ShownPart& part) {
    ShownParts& s = shownParts;
    if (part.colours == 0) return;
    if (s.count == ShownLimit) {
        uint16_t oldest = 0;
        for (uint16_t k = 1; k < s.count; ++k)
            if (s.part[k].from < s.part[oldest].from) oldest = k;
        ClosePart(oldest, pixelCount.frame);
    }
    s.part[s.count++] = part;
}

void AddToPart(ShownPart* part, uint16_t number, uint32_t pixels) {
    if (pixels == 0 || number == NoColour) return;
    part->number[part->colours] = number;
    part->pixels[part->colours++] = pixels;
}

}  // namespace

void BeginPixelCount() {
    PixelCount& p = pixelCount;
    memset(p.numberOf, 0xFF, sizeof p.numberOf);
    p.colours = 0;
    const uint8_t black[3] = {0, 0, 0};
    NumberOf(black);   // number 0: the screen before the first frame
    p.frame = 0;
    shownParts.count = 0;
}

void BeginFramePixels(const GifFrame&) { memset(pixelCount.histogram, 0, sizeof pixelCount.histogram); }

void CountFrameRow(const uint8_t* pixels, uint16_t count, uint16_t frameRow) {
    PixelCount& p = pixelCount;
    const GifAnimation& a = gifAnimation;
    const GifFrame& f = a.current;
    if (static_cast<uint32_t>(f.top) + frameRow >= a.screenHeight) return;
    uint16_t n = Clipped(f.left, count, a.screenWidth);
    uint32_t* h0 = p.histogram[0];
    uint32_t* h1 = p.histogram[1];
    uint32_t* h2 = p.histogram[2];
    uint32_t* h3 = p.histogram[3];
    uint16_t i = 0;
    // Four counts in turn, so that a run of one index does not wait on its own count.
    for (; i + 4 <= n; i += 4) {
        h0[pixels[i]]++;
        h1[pixels[i + 1]]++;
        h2[pixels[i + 2]]++;
        h3[pixels[i + 3]]++;
    }
    for (; i < n; ++i) h0[pixels[i]]++;
}

void EndFramePixels(const GifFrame& f) {
    PixelCount& p = pixelCount;
    const GifAnimation& a = gifAnimation;
    ShownPart part = FramePart(f);
    uint32_t see = 0;   // pixels of the first frame through which the black screen shows
    uint32_t drawnAll = 0;
    for (uint16_t i = 0; i < 256; ++i) {
        uint32_t drawn = p.histogram[0][i] + p.histogram[1][i] + p.histogram[2][i] + p.histogram[3][i];
        if (drawn == 0) continue;
        if (static_cast<int16_t>(i) == f.transparent) {
            see += drawn;
            continue;
        }
        drawnAll += drawn;
        AddToPart(&part, NumberOf(a.frameColours + 3 * i), drawn);
    }
    // A frame that draws its whole rectangle takes what lay there off the screen.
    if (drawnAll == Area(part) && drawnAll != 0) {
        for (uint16_t k = shownParts.count; k-- > 0;) {
            const ShownPart& under = shownParts.part[k];
            if (under.left >= part.left && under.top >= part.top && under.right <= part.right && under.bottom <= part.bottom)
                ClosePart(k, p.frame);
        }
    }
    if (p.frame == 0) {
        ShownPart black = FramePart(f);
        black.left = black.top = 0;
        black.right = a.screenWidth;
        black.bottom = a.screenHeight;
        AddToPart(&black, 0, static_cast<uint32_t>(a.screenWidth) * a.screenHeight - Area(part) + see);
        OpenPart(black);
    }
    if (f.disposal == 2 || f.disposal == 3) {
        CountPart(part, p.frame + 1);   // shown in its own frame alone
    } else {
        OpenPart(part);
    }
    p.frame++;
    // Back to black: the frames after it show it where they do not draw.
    if (f.disposal == 2) {
        ShownPart black = FramePart(f);
        black.from = p.frame;
        AddToPart(&black, 0, Area(part));
        OpenPart(black);
    }
}

uint32_t FinishPixelCount() {
    PixelCount& p = pixelCount;
    while (shownParts.count != 0) ClosePart(static_cast<uint16_t>(shownParts.count - 1), p.frame);
    // The colour choice counts in 32 bits: long animations of large screens are scaled.
    uint64_t most = 0;
    for (uint32_t i = 0; i < p.colours; ++i)
        if (p.weight[i] > most) most = p.weight[i];
    uint64_t scale = most / 0x40000000u + 1;
    uint32_t distinct = 0;
    for (uint32_t i = 0; i < p.colours; ++i) {
        if (p.weight[i] == 0) continue;
        // Every colour drawn counts, however few its pixels, so that none is left out.
        uint64_t weight = p.weight[i] / scale;
        if (weight == 0) weight = 1;
        uint32_t key = p.keyOf[i];
        // The 8-bit value a 6-bit component shows: the 6 bits are what the counting keeps.
        CountWeightedColour(static_cast<uint8_t>((key >> 12) << 2 | (key >> 16)),
                            static_cast<uint8_t>(((key >> 6) & 63) << 2 | ((key >> 10) & 3)),
                            static_cast<uint8_t>((key & 63) << 2 | ((key >> 4) & 3)), static_cast<uint32_t>(weight));
        distinct++;
    }
    return distinct;
}
