// Sixel and kitty pictures of the emulated screen, for the terminal front end.
#include "frontends/terminal_image.h"

#ifndef __EMSCRIPTEN__
#include <zlib.h>
#endif

void AppendNumber(std::string& out, unsigned value) {
    char digits[12];
    int length = 0;
    do {
        digits[length++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (length > 0) out += digits[--length];
}

namespace {

// count copies of one sixel character, as a repeat introducer when that is shorter.
void AppendSixelRun(std::string& out, char sixel, int count) {
    if (count >= 4) {
        out += '!';
        AppendNumber(out, unsigned(count));
        out += sixel;
    } else {
        out.append(size_t(count), sixel);
    }
}

// The six-row bands of the sixel image: per colour, one bit a row for each column.
struct SixelBands {
    std::vector<uint8_t> masks;       // 256 x width, zero outside the spans in use
    int first[256], last[256];        // columns of the colour in the band; first > last: absent
    uint8_t order[256];               // colours of the band, in the order first seen
};
SixelBands bands;

const char base64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void AppendBase64(std::string& out, const uint8_t* data, size_t length) {
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        uint32_t group = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
        out += base64Digits[group >> 18];
        out += base64Digits[(group >> 12) & 63];
        out += base64Digits[(group >> 6) & 63];
        out += base64Digits[group & 63];
    }
    if (i < length) {
        uint32_t group = uint32_t(data[i]) << 16 | (i + 1 < length ? uint32_t(data[i + 1]) << 8 : 0);
        out += base64Digits[group >> 18];
        out += base64Digits[(group >> 12) & 63];
        out += i + 1 < length ? base64Digits[(group >> 6) & 63] : '=';
        out += '=';
    }
}

}  // namespace

void AppendSixel(std::string& out, const IndexedPicture& picture, int padLeft, int padTop) {
    const int width = picture.width;
    const int fullHeight = padTop + picture.height;
    // P2 = 1: pixels no colour is drawn in stay as they are (the padding). Raster
    // attributes: square pixels and the image's size.
    out += "\x1bP0;1;0q\"1;1;";
    AppendNumber(out, unsigned(padLeft + width));
    out += ';';
    AppendNumber(out, unsigned(fullHeight));
    for (int i = 0; i < picture.colours; i++) {
        uint32_t colour = picture.palette[i];
        out += '#';
        AppendNumber(out, unsigned(i));
        out += ";2";
        for (int shift = 16; shift >= 0; shift -= 8) {
            out += ';';
            AppendNumber(out, (((colour >> shift) & 0xFF) * 100 + 127) / 255);
        }
    }

    bands.masks.assign(size_t(256) * size_t(width), 0);
    for (int c = 0; c < 256; c++) bands.first[c] = 1, bands.last[c] = 0;
    for (int bandTop = 0; bandTop < fullHeight; bandTop += 6) {
        int colours = 0;
        for (int k = 0; k < 6; k++) {
            int y = bandTop + k - padTop;
            if (y < 0 || y >= picture.height) continue;
            const uint8_t* row = picture.indices + size_t(y) * size_t(width);
            const uint8_t bit = uint8_t(1 << k);
            // Runs of one colour: enlarged pictures are made of them.
            for (int x = 0; x < width;) {
                uint8_t c = row[x];
                int end = x + 1;
                while (end < width && row[end] == c) end++;
                uint8_t* mask = bands.masks.data() + size_t(c) * size_t(width);
                for (int i = x; i < end; i++) mask[i] |= bit;
                if (bands.first[c] > bands.last[c]) {
                    bands.order[colours++] = c;
                    bands.first[c] = x;
                    bands.last[c] = end - 1;
                } else {
                    if (x < bands.first[c]) bands.first[c] = x;
                    if (end - 1 > bands.last[c]) bands.last[c] = end - 1;
                }
                x = end;
            }
        }
        if (bandTop > 0) out += '-';
        for (int n = 0; n < colours; n++) {
            int c = bands.order[n];
            if (n > 0) out += '$';
            out += '#';
            AppendNumber(out, unsigned(c));
            AppendSixelRun(out, '?', padLeft + bands.first[c]);
            uint8_t* mask = bands.masks.data() + size_t(c) * size_t(width);
            int x = bands.first[c], last = bands.last[c];
            while (x <= last) {
                uint8_t bits = mask[x];
                int end = x + 1;
                while (end <= last && mask[end] == bits) end++;
                AppendSixelRun(out, char(63 + bits), end - x);
                for (int i = x; i < end; i++) mask[i] = 0;
                x = end;
            }
            bands.first[c] = 1;
            bands.last[c] = 0;
        }
    }
    out += "\x1b\\";
}

void AppendKittyImage(std::string& out, const uint8_t* rgb, int width, int height, int id,
                      int offsetX, int offsetY, std::vector<uint8_t>& scratch) {
    size_t length = size_t(width) * size_t(height) * 3;
#ifdef __EMSCRIPTEN__
    // The browser build has no zlib (and no terminal to draw in): the pixels go unpacked.
    scratch.assign(rgb, rgb + length);
    size_t packedLength = length;
    const char* control = "a=T,f=24,q=2,C=1,s=";
#else
    uLongf packed = compressBound(uLong(length));
    scratch.resize(packed);
    // The fastest level: the enlarged picture is long runs, which every level packs well.
    if (compress2(scratch.data(), &packed, rgb, uLong(length), 1) != Z_OK) packed = 0;
    size_t packedLength = packed;
    const char* control = "a=T,f=24,o=z,q=2,C=1,s=";
#endif

    // The base64 payload goes in chunks of at most 4096 characters (3072 bytes).
    const size_t chunk = 3072;
    size_t sent = 0;
    do {
        size_t piece = packedLength - sent < chunk ? packedLength - sent : chunk;
        int more = sent + piece < packedLength;
        out += "\x1b_G";
        if (sent == 0) {
            out += control;
            AppendNumber(out, unsigned(width));
            out += ",v=";
            AppendNumber(out, unsigned(height));
            out += ",i=";
            AppendNumber(out, unsigned(id));
            out += ",X=";
            AppendNumber(out, unsigned(offsetX));
            out += ",Y=";
            AppendNumber(out, unsigned(offsetY));
            out += ',';
        }
        out += "m=";
        out += more ? '1' : '0';
        out += ';';
        AppendBase64(out, scratch.data() + sent, piece);
        out += "\x1b\\";
        sent += piece;
    } while (sent < packedLength);
}
