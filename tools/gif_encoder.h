/*
 * Builds GIF files in memory from arrays of colour indices, and draws the sample pictures to feed
 * it. Encode handles one image and EncodeAnimation a list of frames; both write the header and
 * tables, then put the rows in file order and pass them through LzwCodes, PackCodes and SubBlocks.
 * LzwCodes fixes the bit width of each code, PackCodes turns the codes into bytes, and SubBlocks
 * adds the length bytes. Nothing is shared between calls, so the same arguments give the same
 * bytes. Sizes and index ranges are not checked: the caller must supply width x height pixels that
 * fit the code size.
 */
#pragma once
// A small GIF writer for fixtures, benchmarks and the bundled samples: variable-length
// LZW with the usual clear code first and a clear code when the table fills, plain or
// interlaced rows, 2 to 256 colours. Knobs for tests: sub-block size, no clear code at
// all (12-bit codes after the table fills), pixel aspect byte, extensions.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace gifenc {

// The width travels with the value because it changes in the course of the stream. The value must
// fit in `width` bits, as PackCodes does not mask it and extra bits would spill into the next
// code.
struct Code {
    uint16_t value;
    uint8_t width;
};

// Packs codes least significant bit first.
inline std::vector<uint8_t> PackCodes(const std::vector<Code>& codes) {
    // For example, the 3-bit codes 4, 1, 5 add up to 4 + (1 << 3) + (5 << 6) = 14Ch, which gives
    // the bytes 4Ch and 01h.
    std::vector<uint8_t> out;
    uint32_t buffer = 0;
    int count = 0;
    for (const Code& code : codes) {
        // At most 7 bits are left over from the code before, so with codes of up to 12 bits the
        // buffer holds 19 bits at most.
        buffer |= static_cast<uint32_t>(code.value) << count;
        count += code.width;
        while (count >= 8) {
            out.push_back(static_cast<uint8_t>(buffer));
            buffer >>= 8;
            count -= 8;
        }
    }
    // The last partial byte is filled up with zero bits.
    if (count > 0) out.push_back(static_cast<uint8_t>(buffer));
    return out;
}

// Data sub-blocks of at most `blockSize` bytes, then the zero-length terminator.
inline std::vector<uint8_t> SubBlocks(const std::vector<uint8_t>& data, size_t blockSize = 255,
                                      bool terminate = true) {
    // `blockSize` must be 1 to 255: the length has to fit in one byte, and a step of 0 would never
    // end the loop. 300 bytes at 255 give a block of 255, a block of 45 and the terminator; empty
    // data gives the terminator alone.
    std::vector<uint8_t> out;
    for (size_t at = 0; at < data.size(); at += blockSize) {
        size_t n = std::min(blockSize, data.size() - at);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
    }
    if (terminate) out.push_back(0);
    return out;
}

// LZW codes for `pixels` (each below 2^minCodeSize). The code widths follow what a
// decoder does: it adds an entry for every code but the first after a clear code and
// widens when its next free entry reaches 2^width.
inline std::vector<Code> LzwCodes(const std::vector<uint8_t>& pixels, int minCodeSize,
                                  bool clearWhenFull = true, bool clearFirst = true) {
    // With minCodeSize 2 the pixels are codes 0 to 3, clear is 4, end is 5, the first free entry
    // is 6 and codes start 3 bits wide.
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    std::vector<Code> codes;
    // The string table as a tree: slot prefix * clear + k holds the code for string `prefix`
    // followed by pixel k, or FFFFh when there is none. Codes stay below 4096, so FFFFh cannot be
    // a real one. A pixel of `clear` or more would land in another prefix's slots.
    std::vector<uint16_t> child(static_cast<size_t>(4096) * clear, 0xFFFF);
    int encoderNext = clear + 2;
    // The decoder is tracked apart from the encoder because it runs one entry behind: it can
    // complete an entry only when the next code arrives. Widths must follow the decoder's count,
    // or the reader would split the bits wrongly.
    int decoderNext = clear + 2, width = minCodeSize + 1, limit = 2 * clear, sinceClear = 0;
    auto emit = [&](int code) {
        codes.push_back({static_cast<uint16_t>(code), static_cast<uint8_t>(width)});
        // With minCodeSize 2, the first code after a clear adds nothing, the second brings
        // decoderNext to 7 and the third to 8, the limit. So three codes take 3 bits and the
        // fourth takes 4. The width stops at 12 even when the table is full.
        if (sinceClear++ >= 1 && decoderNext < 4096) {
            ++decoderNext;
            if (decoderNext == limit && width < 12) {
                ++width;
                limit *= 2;
            }
        }
    };
    auto reset = [&]() {
        std::fill(child.begin(), child.end(), 0xFFFF);
        encoderNext = clear + 2;
        decoderNext = clear + 2;
        width = minCodeSize + 1;
        limit = 2 * clear;
        sinceClear = 0;
    };
    // Clear codes are pushed directly and not through emit, since they add no decoder entry.
    // Leaving this one out changes no widths: the starting values equal those after a reset.
    if (clearFirst) codes.push_back({static_cast<uint16_t>(clear), static_cast<uint8_t>(width)});
    if (pixels.empty()) {
        codes.push_back({static_cast<uint16_t>(end), static_cast<uint8_t>(width)});
        return codes;
    }
    int prefix = pixels[0];
    // Extends the longest string already in the table; at the first miss it emits that string,
    // adds the longer one and starts again from pixel k. Pixels 1 1 1 1 with minCodeSize 2 give
    // clear 4, then 1, 6, 1 and end 5. Code 6 stands for "1 1" and is used right after it was
    // added.
    for (size_t i = 1; i < pixels.size(); ++i) {
        int k = pixels[i];
        uint16_t& slot = child[static_cast<size_t>(prefix) * clear + k];
        if (slot != 0xFFFF) {
            prefix = slot;
            continue;
        }
        emit(prefix);
        // Without clearWhenFull the table simply stays as it is once 4096 is reached, and the
        // remaining pixels are coded with the existing strings.
        if (encoderNext < 4096) {
            slot = static_cast<uint16_t>(encoderNext++);
            if (encoderNext == 4096 && clearWhenFull) {
                // The clear code must go out at the old width, before reset narrows it, because
                // the reader has not yet seen the clear. Pixel k has not been emitted, so it
                // starts the first string of the new table.
                codes.push_back({static_cast<uint16_t>(clear), static_cast<uint8_t>(width)});
                reset();
            }
        }
        prefix = k;
    }
    // The string still being matched has not been written yet. Emitting it may widen the codes,
    // and the end code then takes the new width.
    emit(prefix);
    codes.push_back({static_cast<uint16_t>(end), static_cast<uint8_t>(width)});
    return codes;
}

struct Image {
    int width = 0;
    int height = 0;
    int bits = 8;                   // colour table of 2^bits entries
    std::vector<uint8_t> pixels;    // width x height indices, top row first
    std::vector<uint8_t> palette;   // 3 x 2^bits bytes, red, green, blue
};

struct Options {
    bool interlaced = false;
    bool localTable = false;        // the table goes with the image descriptor instead
    // A value given here must still leave every pixel below 2^minCodeSize. The default of at least
    // 2 matters for two-colour images, as GIF has no code size of 1.
    int minCodeSize = -1;           // default: bits, at least 2
    size_t subBlockSize = 255;
    bool clearWhenFull = true;
    uint8_t aspect = 0;
    bool extensions = false;        // a comment and a graphic control extension first
    int left = 0, top = 0;          // image position (the viewer ignores it)
};

// Low byte first, as GIF stores its 16-bit fields: 320 (140h) becomes 40h, 01h. Bits above the
// sixteenth are dropped.
inline void PutWord(std::vector<uint8_t>& out, int value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// Rows in the order an interlaced file holds them.
inline std::vector<int> InterlacedRows(int height) {
    // Height 10 gives 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9: each row once. Passes that
    // start beyond a small height add nothing.
    std::vector<int> rows;
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass]) rows.push_back(y);
    return rows;
}

inline std::vector<uint8_t> Encode(const Image& image, const Options& options = {}) {
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    PutWord(out, image.width);
    PutWord(out, image.height);
    const int size = image.bits - 1;
    std::vector<uint8_t> table = image.palette;
    // The reader takes the table's length from the flags byte, so it must be exactly 3 x 2^bits
    // bytes: a short palette is filled with black and a long one is cut.
    table.resize(static_cast<size_t>(3) << image.bits, 0);
    // The top bit announces a global table and the low three bits its size as bits - 1. For 8 bits
    // this is F7h with a global table and 77h without.
    out.push_back(static_cast<uint8_t>((options.localTable ? 0 : 0x80) | (size << 4) | size));
    out.push_back(0);   // background colour index
    out.push_back(options.aspect);
    if (!options.localTable) out.insert(out.end(), table.begin(), table.end());
    if (options.extensions) {
        const uint8_t comment[] = {0x21, 0xFE, 5, 'h', 'e', 'l', 'l', 'o', 0};
        const uint8_t control[] = {0x21, 0xF9, 4, 0x00, 0x0A, 0x00, 0x00, 0};
        out.insert(out.end(), comment, comment + sizeof comment);
        out.insert(out.end(), control, control + sizeof control);
    }
    out.push_back(0x2C);
    PutWord(out, options.left);
    PutWord(out, options.top);
    PutWord(out, image.width);
    PutWord(out, image.height);
    out.push_back(static_cast<uint8_t>((options.localTable ? 0x80 | size : 0) | (options.interlaced ? 0x40 : 0)));
    if (options.localTable) out.insert(out.end(), table.begin(), table.end());
    int minCodeSize = options.minCodeSize >= 0 ? options.minCodeSize : std::max(2, image.bits);
    out.push_back(static_cast<uint8_t>(minCodeSize));
    std::vector<uint8_t> ordered;
    if (options.interlaced) {
        ordered.reserve(image.pixels.size());
        for (int y : InterlacedRows(image.height)) {
            auto row = image.pixels.begin() + static_cast<long>(y) * image.width;
            ordered.insert(ordered.end(), row, row + image.width);
        }
    }
    // Rows are copied only for interlacing; otherwise the image's own pixels are used.
    const std::vector<uint8_t>& source = options.interlaced ? ordered : image.pixels;
    std::vector<uint8_t> data = SubBlocks(PackCodes(LzwCodes(source, minCodeSize, options.clearWhenFull)),
                                          options.subBlockSize);
    out.insert(out.end(), data.begin(), data.end());
    out.push_back(0x3B);
    return out;
}

// ---- Animations -------------------------------------------------------------------

struct Frame {
    // Position and size within the animation's screen. They are written as given, without a check
    // that the frame fits.
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> pixels;       // width x height indices
    int bits = 0;                      // 0: the global table; else a local table of 2^bits
    std::vector<uint8_t> palette;      // the local table's colours
    int disposal = 0;                  // 0 to 7, as the graphic control stores it
    int transparent = -1;              // the transparent index, -1 none
    int delay = 10;                    // hundredths of a second
    // When false, the disposal, transparent index and delay above are not written at all.
    bool control = true;               // with a graphic control extension
    bool interlaced = false;
};

struct Animation {
    int width = 0, height = 0;
    int bits = 0;                      // 0: no global table
    std::vector<uint8_t> palette;      // the global table's colours
    // A count of 0 is written too, and by the usual convention means looping without end; only a
    // negative value leaves the extension out.
    int loops = -1;                    // NETSCAPE2.0 loop count; -1: no loop extension
    std::vector<Frame> frames;
};

inline void PutTable(std::vector<uint8_t>& out, const std::vector<uint8_t>& palette, int bits) {
    std::vector<uint8_t> table = palette;
    table.resize(static_cast<size_t>(3) << bits, 0);
    out.insert(out.end(), table.begin(), table.end());
}

inline std::vector<uint8_t> EncodeAnimation(const Animation& animation) {
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    PutWord(out, animation.width);
    PutWord(out, animation.height);
    int size = animation.bits > 0 ? animation.bits - 1 : 0;
    // Without a global table the whole byte is 0, since size is then 0 as well.
    out.push_back(static_cast<uint8_t>((animation.bits > 0 ? 0x80 : 0) | (size << 4) | size));
    out.push_back(0);
    out.push_back(0);
    if (animation.bits > 0) PutTable(out, animation.palette, animation.bits);
    if (animation.loops >= 0) {
        const uint8_t head[] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1};
        out.insert(out.end(), head, head + sizeof head);
        PutWord(out, animation.loops);
        out.push_back(0);
    }
    for (const Frame& frame : animation.frames) {
        if (frame.control) {
            out.insert(out.end(), {0x21, 0xF9, 4});
            // Disposal sits in bits 2 to 4 and the transparency flag in bit 0: disposal 2 with a
            // transparent index gives 09h. The index byte further down is written as 0 when the
            // flag is clear.
            out.push_back(static_cast<uint8_t>((frame.disposal & 7) << 2 | (frame.transparent >= 0 ? 1 : 0)));
            PutWord(out, frame.delay);
            out.push_back(static_cast<uint8_t>(frame.transparent >= 0 ? frame.transparent : 0));
            out.push_back(0);
        }
        out.push_back(0x2C);
        PutWord(out, frame.left);
        PutWord(out, frame.top);
        PutWord(out, frame.width);
        PutWord(out, frame.height);
        // A frame without its own table takes its code size from the global one. The lower bound
        // of 1 covers an animation that has neither, which then gets a minimum code size of 2.
        int bits = frame.bits > 0 ? frame.bits : std::max(animation.bits, 1);
        out.push_back(static_cast<uint8_t>((frame.bits > 0 ? 0x80 | (frame.bits - 1) : 0) | (frame.interlaced ? 0x40 : 0)));
        if (frame.bits > 0) PutTable(out, frame.palette, frame.bits);
        int minCodeSize = std::max(2, bits);
        out.push_back(static_cast<uint8_t>(minCodeSize));
        std::vector<uint8_t> ordered;
        // For a frame that is not interlaced the list is empty, `ordered` stays empty and the
        // frame's pixels are encoded directly.
        for (int y : frame.interlaced ? InterlacedRows(frame.height) : std::vector<int>{}) {
            auto row = frame.pixels.begin() + static_cast<long>(y) * frame.width;
            ordered.insert(ordered.end(), row, row + frame.width);
        }
        // Each frame starts with its own clear code and a fresh table, so no frame's codes depend
        // on another's.
        std::vector<uint8_t> data = SubBlocks(PackCodes(LzwCodes(frame.interlaced ? ordered : frame.pixels, minCodeSize)));
        out.insert(out.end(), data.begin(), data.end());
    }
    out.push_back(0x3B);
    return out;
}

// ---- Pictures ----------------------------------------------------------------------

// A palette with distinct red, green and blue in every entry (so swapped channels show).
inline std::vector<uint8_t> RampPalette(int bits) {
    std::vector<uint8_t> p;
    int n = 1 << bits;
    for (int i = 0; i < n; ++i) {
        // Red rises from 0 to 255 while blue falls from 255 to 0. The test on n avoids a division
        // by zero when there is a single entry.
        p.push_back(static_cast<uint8_t>((i * 255) / (n > 1 ? n - 1 : 1)));
        p.push_back(static_cast<uint8_t>((i * 97 + 40) & 0xFF));
        p.push_back(static_cast<uint8_t>(255 - (i * 255) / (n > 1 ? n - 1 : 1)));
    }
    return p;
}

// Smooth shading with noise: compresses about as badly as a dithered photograph.
inline Image PhotoLike(int width, int height, int bits, uint32_t seed = 12345) {
    Image image;
    image.width = width;
    image.height = height;
    image.bits = bits;
    image.palette = RampPalette(bits);
    image.pixels.resize(static_cast<size_t>(width) * height);
    const int colours = 1 << bits;
    // The noise depends on the seed alone, so a seed gives the same picture on each run.
    uint32_t state = seed;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Unsigned arithmetic wraps modulo 2^32 by definition. The noise is taken from the top
            // bits because the low bits of such a generator repeat after short periods.
            state = state * 1664525u + 1013904223u;
            int base = ((x * 3 + y * 2) / 7 + ((x / 40 + y / 60) % 5) * 11);
            int noise = static_cast<int>((state >> 24) % 5) - 2;   // a few levels of grain
            int value = base + noise;
            // Two colours use 8 x 8 checks, with single pixels flipped by the generator's top bit.
            if (bits == 1) value = (((x ^ y) >> 3) + (state >> 31)) & 1;   // dithered halftone
            // The value can be negative: at (0, 0) the base is 0 and the noise may be -2. With 16
            // colours, -2 % 16 is -2 in C++, and adding 16 before the second remainder gives 14.
            image.pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(((value % colours) + colours) % colours);
        }
    }
    return image;
}

// The bundled 320 x 200 picture: a sunset over the sea, 256 colours, ordered dithering.
inline Image SunsetPicture() {
    Image image;
    image.width = 320;
    image.height = 200;
    image.bits = 8;
    // Goes in n steps from a towards b without reaching b, since t stops at n - 1. The second half
    // of the sky therefore starts exactly at the colour the first half was heading for.
    auto mix = [](int a, int b, int t, int n) { return a + (b - a) * t / n; };
    // 0..127 sky (night blue, violet, orange), 128..191 sea, 192..223 sun, 224..255 hills.
    for (int i = 0; i < 128; ++i) {
        int r, g, b;
        if (i < 64) { r = mix(10, 150, i, 64); g = mix(20, 60, i, 64); b = mix(80, 140, i, 64); }
        else { r = mix(150, 255, i - 64, 64); g = mix(60, 170, i - 64, 64); b = mix(140, 60, i - 64, 64); }
        image.palette.insert(image.palette.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
    }
    for (int i = 0; i < 64; ++i)
        image.palette.insert(image.palette.end(), {uint8_t(mix(200, 10, i, 64)), uint8_t(mix(120, 30, i, 64)), uint8_t(mix(110, 70, i, 64))});
    for (int i = 0; i < 32; ++i)
        image.palette.insert(image.palette.end(), {255, uint8_t(mix(150, 250, i, 32)), uint8_t(mix(40, 220, i, 32))});
    for (int i = 0; i < 32; ++i)
        image.palette.insert(image.palette.end(), {uint8_t(mix(10, 60, i, 32)), uint8_t(mix(25, 90, i, 32)), uint8_t(mix(20, 50, i, 32))});
    // Each threshold from 0 to 15 occurs once. It is added as a fraction of a shade before the
    // divisions below, so neighbouring pixels round to different shades and the bands blend.
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    image.pixels.resize(320 * 200);
    const int horizon = 130, sunX = 160, sunY = 112, sunR = 30;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            int d = bayer[y & 3][x & 3];
            int index;
            // A parabola repeating every 120 columns: 118 in the middle and 128 at the left edge
            // of each period. Rows count downwards, so the middle is the summit.
            int hill = 118 + 10 * ((x % 120) - 60) * ((x % 120) - 60) / 3600;
            int dx = x - sunX, dy = y - sunY;
            if (y < horizon && dx * dx + dy * dy < sunR * sunR) {
                // Compares squared distances, so no root is needed. The shade runs from 192 at the
                // centre to 223 at the rim.
                index = 192 + std::min(31, (dx * dx + dy * dy) * 32 / (sunR * sunR));
            } else if (y < horizon && y > hill && (x < 100 || x > 230)) {
                // One row below the hill line gives 512 / 224 = 2 with threshold 0 and 752 / 224 =
                // 3 with threshold 15.
                index = 224 + std::min(31, ((y - hill) * 32 * 16 + d * 16) / (16 * 14));
            } else if (y < horizon) {
                // Spreads 128 shades over the 130 rows above the horizon. Row 32 works out at
                // 31.5, so thresholds below 8 give shade 31 and the others shade 32.
                index = std::min(127, (y * 128 * 16 + d * 16 * 8) / (horizon * 16));
            } else {
                int depth = y - horizon;
                int ripple = ((x + depth * 3) / 9 + depth) % 3;
                // The sun's reflection: a band that narrows by one pixel on each side every three
                // rows, with every fourth diagonal lit.
                bool glint = std::abs(dx) < sunR - depth / 3 && ((x + y) % 4 == 0);
                // In the last rows the depth gives up to 63 and the ripple adds up to 2, so the
                // limit is needed to stay within the sea's entries; 192 would already be a sun
                // colour.
                index = glint ? 200 + ripple : 128 + std::min(63, (depth * 64 * 16 + d * 16 * 4) / (70 * 16) + ripple);
            }
            image.pixels[static_cast<size_t>(y) * 320 + x] = static_cast<uint8_t>(index);
        }
    }
    return image;
}

// The bundled 640 x 480, 16-colour picture: overlapping rings on a checked floor.
inline Image RingsPicture() {
    Image image;
    image.width = 640;
    image.height = 480;
    image.bits = 4;
    static const uint8_t colours[16][3] = {
        {0, 0, 0}, {0, 0, 170}, {0, 170, 0}, {0, 170, 170}, {170, 0, 0}, {170, 0, 170}, {170, 85, 0}, {170, 170, 170},
        {85, 85, 85}, {85, 85, 255}, {85, 255, 85}, {85, 255, 255}, {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
    for (const auto& c : colours) image.palette.insert(image.palette.end(), c, c + 3);
    image.pixels.resize(640 * 480);
    const int cx[3] = {220, 420, 320}, cy[3] = {190, 190, 300};
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            // The floor below row 360 has checks of 40 x 20 pixels in colours 7 and 8; all above
            // it is colour 1.
            int index = y > 360 ? (((x / 40) + (y / 20)) & 1 ? 8 : 7) : 1;
            // Later rings overwrite earlier ones where they cross, so the third lies on top.
            for (int i = 0; i < 3; ++i) {
                int dx = x - cx[i], dy = y - cy[i];
                int r2 = dx * dx + dy * dy;
                // Radii between 90 and 120, compared as squares. Each ring alternates between two
                // colours of its own: for the first, r2 = 10000 gives 14, even, so colour 9, and
                // r2 = 10500 gives 15, so colour 10. The highest index is 14, within the 16
                // colours.
                if (r2 < 120 * 120 && r2 > 90 * 90) index = 9 + i * 2 + ((r2 / 700) & 1);
            }
            image.pixels[static_cast<size_t>(y) * 640 + x] = static_cast<uint8_t>(index);
        }
    }
    return image;
}

}  // namespace gifenc
