// The drawing loop and the row transforms: each visible row fetched, flipped, sampled or
// replicated, inverted and output, the keyboard looked at after every row.
#include "view/draw.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "image/row_store.h"
#include "image/video_mode.h"
#include "platform/bios.h"
#include "view/negative.h"
#include "view/output.h"
#include "view/scan_codes.h"
#include "view/view_state.h"

namespace {

int32_t FloorDiv(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int32_t CeilDiv(int32_t a, int32_t b) { return -FloorDiv(-a, b); }

// The samples k = lo ... hi - 1 of start + stride * k that lie inside a row of
// `width` pixels; at most `limit`.
void InsideSamples(int32_t start, int32_t stride, int32_t width, int32_t limit,
                   int32_t* lo, int32_t* hi) {
    int32_t first, last;   // inclusive
    if (stride == 1) {
        first = -start;
        last = width - 1 - start;
    } else if (stride == -1) {
        first = start - (width - 1);
        last = start;
    } else if (stride > 0) {
        first = CeilDiv(-start, stride);
        last = FloorDiv(width - 1 - start, stride);
    } else {
        first = CeilDiv(start - (width - 1), -stride);
        last = FloorDiv(start, -stride);
    }
    if (first < 0) first = 0;
    int32_t end = last + 1;
    if (end > limit) end = limit;
    if (end < first) end = first;
    *lo = first;
    *hi = end;
}

// Every fourth or every second byte of 64 or 32 bytes, as 16 bytes.
#if defined(__SSE2__)
inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

inline __m128i EveryFourth(const uint8_t* p) {
    const __m128i low = _mm_set1_epi32(0xFF);
    __m128i a = _mm_packs_epi32(_mm_and_si128(Load16(p), low), _mm_and_si128(Load16(p + 16), low));
    __m128i b = _mm_packs_epi32(_mm_and_si128(Load16(p + 32), low), _mm_and_si128(Load16(p + 48), low));
    return _mm_packus_epi16(a, b);
}

inline __m128i EverySecond(const uint8_t* p) {
    const __m128i low = _mm_set1_epi16(0xFF);
    return _mm_packus_epi16(_mm_and_si128(Load16(p), low), _mm_and_si128(Load16(p + 16), low));
}

// The 16 bytes in reverse order.
inline __m128i Reversed(__m128i v) {
    v = _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2));
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
    v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}
#endif

// Copies samples lo ... hi - 1 (one pixel each) into out[lo ... hi - 1]. Only the
// bytes from the first sample to the last one are read.
void CopySamples(uint8_t* out, const uint8_t* row, int32_t start, int32_t stride,
                 int32_t lo, int32_t hi) {
    if (hi <= lo) return;
    const uint8_t* source = row + start + stride * lo;
    uint8_t* o = out + lo;
    int32_t count = hi - lo;
    int32_t k = 0;
    if (stride == 1) {
        memcpy(o, source, static_cast<size_t>(count));
        return;
    }
#if defined(__SSE2__)
    // A block of 16 samples is read whole while the sample after it still lies in the row.
    if (stride == -1) {
        for (; k + 16 <= count; k += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(o + k), Reversed(Load16(source - k - 15)));
    } else if (stride == 4) {
        for (; k + 17 <= count; k += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(o + k), EveryFourth(source + 4 * k));
    } else if (stride == 2) {
        for (; k + 17 <= count; k += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(o + k), EverySecond(source + 2 * k));
    }
#endif
    for (; k < count; ++k) o[k] = source[stride * k];
}

// Writes sample k = lo ... hi - 1 f times at out[k f ...]. Each sample is stored as
// whole 8-byte words and the next one overwrites the excess, so up to 7 bytes past
// hi f are written (the transformed-row buffer has the room).
void ReplicateSamples(uint8_t* out, const uint8_t* row, int32_t start, int32_t dir,
                      int32_t lo, int32_t hi, uint16_t f) {
    if (hi <= lo) return;
    const uint8_t* source = row + start + dir * lo;
    uint8_t* o = out + lo * f;
    int32_t count = hi - lo;
    int32_t k = 0;
#if defined(__SSE2__)
    // 16 samples at a time, each byte doubled (and doubled again) by interleaving it
    // with itself.
    if (dir == 1 && f == 2) {
        for (; k + 16 <= count; k += 16, o += 32) {
            __m128i v = Load16(source + k);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(v, v));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), _mm_unpackhi_epi8(v, v));
        }
    } else if (dir == 1 && f == 4) {
        for (; k + 16 <= count; k += 16, o += 64) {
            __m128i v = Load16(source + k);
            __m128i low = _mm_unpacklo_epi8(v, v), high = _mm_unpackhi_epi8(v, v);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi16(low, low));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), _mm_unpackhi_epi16(low, low));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 32), _mm_unpacklo_epi16(high, high));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 48), _mm_unpackhi_epi16(high, high));
        }
    }
#endif
    if (f == 2) {
        for (; k < count; ++k, o += 2) {
            uint16_t pair = static_cast<uint16_t>(source[dir * k] * 0x0101u);
            memcpy(o, &pair, 2);
        }
        return;
    }
    if (f == 4) {
        for (; k < count; ++k, o += 4) {
            uint32_t quad = source[dir * k] * 0x01010101u;
            memcpy(o, &quad, 4);
        }
        return;
    }
    for (; k < count; ++k, o += f) {
        uint64_t word = source[dir * k] * 0x0101010101010101ull;
        for (uint16_t n = 0; n < f; n = static_cast<uint16_t>(n + 8)) memcpy(o + n, &word, 8);
    }
}

// The samples lo ... hi - 1 of pixels of `bytes` bytes each (a direct-colour mode),
// each f times when zooming in, into out.
void CopyWideSamples(uint8_t* out, const uint8_t* row, int32_t start, int32_t stride, int32_t lo,
                     int32_t hi, uint16_t copies, int32_t bytes) {
    for (int32_t k = lo; k < hi; ++k) {
        const uint8_t* source = row + (start + stride * k) * bytes;
        uint8_t* o = out + k * copies * bytes;
        memcpy(o, source, static_cast<size_t>(bytes));
        // The copies double until the zoomed pixel is whole.
        int32_t done = bytes, whole = copies * bytes;
        while (done < whole) {
            int32_t n = done < whole - done ? done : whole - done;
            memcpy(o + done, o, static_cast<size_t>(n));
            done += n;
        }
    }
}

// The complement in every channel: each byte of a pixel, but the unused top bit of a
// 5-5-5 pixel.
void InvertWidePixels(uint8_t* out, uint16_t len, int32_t bytes) {
    uint32_t total = static_cast<uint32_t>(len) * static_cast<uint32_t>(bytes);
    for (uint32_t i = 0; i < total; ++i) out[i] = static_cast<uint8_t>(~out[i]);
    if (displayInfo.bitsPerPixel == 15)
        for (uint32_t i = 1; i < total; i += 2) out[i] &= 0x7F;
}

}  // namespace

int16_t PlaceRow(uint16_t* pos) {
    const ViewState& v = viewState;
    uint16_t f = ZoomFactor();
    uint16_t p = static_cast<uint16_t>(v.sourceRow - v.originY);
    if (v.flipVertical) {
        // Mirrored as N - 1 - pos, so that the view's first row takes the last
        // position and position 0 gets the view's last row: the flipped picture is the
        // exact mirror of the unflipped one and no row falls off the screen.
        // N is taken along the screen size the rows are laid across: the width in a
        // quarter-turned view, where rows become columns (as the drawing loop counts).
        int16_t extent = v.rotation == 1 || v.rotation == 3 ? displayInfo.screenWidth : displayInfo.screenHeight;
        uint16_t n = extent < v.scaledHeight ? v.viewHeight : v.imageHeight;
        p = static_cast<uint16_t>(n - 1 - p);
    }
    if (v.zoomLevel < 0) {
        if (p % f != 0) return 0;
        p = static_cast<uint16_t>(p / f);
    } else if (v.zoomLevel > 0) {
        p = static_cast<uint16_t>(p * f);
    }
    *pos = p;
    return 1;
}

namespace {

// BuildRowPixels for a direct-colour mode, whose pixels are 2 or 3 bytes.
uint8_t* BuildWidePixels(uint8_t* row, int32_t start, int32_t stride, int32_t lo, int32_t hi, uint16_t len,
                         int32_t bytes) {
    const ViewState& v = viewState;
    uint16_t f = ZoomFactor();
    uint16_t copies = v.zoomLevel > 0 ? f : 1;
    uint8_t* out = rowBuffer + RowImageHeader;
    CopyWideSamples(out, row, start, stride, lo, hi, copies, bytes);
    int32_t filledFrom = lo * copies, filledTo = hi * copies;
    if (filledFrom > len) filledFrom = len;
    if (filledTo < filledFrom) filledTo = filledFrom;
    memset(out, 0, static_cast<size_t>(filledFrom * bytes));
    if (filledTo < len) memset(out + filledTo * bytes, 0, static_cast<size_t>((len - filledTo) * bytes));
    if (v.invert) InvertWidePixels(out, len, bytes);
    return out;
}

}  // namespace

uint8_t* BuildRowPixels(uint8_t* row, uint16_t* lenInOut) {
    const ViewState& v = viewState;
    const int32_t width = v.imageWidth;
    const uint16_t f = ZoomFactor();

    // v[j] = row[start + dir j]: the view's columns, or the whole row reversed.
    int32_t start = v.originX;
    int32_t dir = 1;
    if (v.flipHorizontal) {
        dir = -1;
        start = displayInfo.screenWidth < v.scaledWidth ? v.originX + v.viewWidth - 1 : width - 1;
    }

    uint16_t len = *lenInOut;
    uint16_t screenWidth = static_cast<uint16_t>(displayInfo.screenWidth);
    if (len > screenWidth) len = screenWidth;
    *lenInOut = len;

    // Sample k of the visible pixels is source pixel start + stride k; zooming out
    // keeps every f-th of the view's columns.
    int32_t stride = dir;
    int32_t samples = len;
    if (v.zoomLevel < 0) {
        stride = dir * f;
        int32_t viewSamples = CeilDiv(v.viewWidth, f);
        if (samples > viewSamples) samples = viewSamples;
    } else if (v.zoomLevel > 0) {
        samples = CeilDiv(len, f);
    }
    int32_t lo, hi;
    InsideSamples(start, stride, width, samples, &lo, &hi);

    bool invert = InvertsIndices() != 0;
    const int32_t bytes = DisplayPixelBytes();
    bool changed = bytes > 1 ? v.invert != 0 : invert;
    if (v.zoomLevel == 0 && stride == 1 && lo == 0 && hi >= len && !changed)
        return row + start * bytes;   // the stored row as it is
    // Wide pixels are inverted in every channel, whoever chose the colours.
    if (bytes > 1) return BuildWidePixels(row, start, stride, lo, hi, len, bytes);

    // Screen pixels that no source pixel reaches (before the row's first pixel or
    // past its last, as at a zoom factor that does not divide the screen) show 0.
    uint8_t* out = rowBuffer + RowImageHeader;
    int32_t filledFrom, filledTo;
    if (v.zoomLevel > 0) {
        ReplicateSamples(out, row, start, dir, lo, hi, f);
        filledFrom = lo * f;
        filledTo = hi * f;
    } else {
        CopySamples(out, row, start, stride, lo, hi);
        filledFrom = lo;
        filledTo = hi;
    }
    if (filledFrom > len) filledFrom = len;
    if (filledTo < filledFrom) filledTo = filledFrom;
    memset(out, 0, static_cast<size_t>(filledFrom));
    if (filledTo < len) memset(out + filledTo, 0, static_cast<size_t>(len - filledTo));

    if (invert) {
        uint8_t mask = static_cast<uint8_t>((1u << displayInfo.bitsPerPixel) - 1);
        // mask - x and NOT x differ by 2^b, which the mask takes away.
        for (uint16_t i = 0; i < len; ++i) out[i] = static_cast<uint8_t>(~out[i] & mask);
    }
    return out;
}

int16_t TransformRow(uint16_t len) {
    uint16_t pos;
    // A row left out when zooming out is not fetched at all.
    if (!PlaceRow(&pos)) return 0;
    uint8_t* row = FetchStoredRow(viewState.sourceRow);
    uint8_t* pixels = BuildRowPixels(row, &len);
    OutputRow(pixels, pos, len, ZoomFactor(), viewState.scaledHeight);
    return 0;
}

int16_t DrawingIgnoresKey() {
    const ViewState& v = viewState;
    if (displayInfo.bitsPerPixel == 8) return 1;
    uint8_t key = v.lastKeyCode;
    if (v.originY == 0 && (key == ScanPgUp || key == ScanUp)) return 1;
    if (v.originX == 0 && (key == ScanDel || key == ScanCtrlLeft || key == ScanLeft)) return 1;
    if (static_cast<uint16_t>(v.originX) == MaxOriginX() && (key == ScanEnd || key == ScanCtrlRight || key == ScanRight))
        return 1;
    return 0;
}

int16_t DrawView() {
    ViewState& v = viewState;
    int16_t extent = (v.rotation & 1) ? displayInfo.screenWidth : displayInfo.screenHeight;
    uint16_t rows = v.scaledHeight > extent ? v.viewHeight : v.imageHeight;
    v.drawInterrupted = 0;
    v.renderRow = v.sourceRow;
    for (uint16_t i = 0; i < rows; ++i) {
        // Never past the last stored row; nothing at all when no row was stored.
        if (v.sourceRow >= v.imageHeight) break;
        TransformRow(static_cast<uint16_t>(v.scaledWidth));
        uint16_t key;
        if (KeyPeek(&key) && !DrawingIgnoresKey()) {
            v.drawInterrupted = 1;
            return 1;
        }
        ++v.renderRow;
        ++v.sourceRow;
    }
    return 0;
}
