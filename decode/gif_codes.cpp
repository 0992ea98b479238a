// The image data's codes: data bytes read across the sub-blocks, and codes of up to 12
// bits taken from them, least significant bit first.
#include <cassert>
#include <cstring>

#include "decode/gif.h"
#include "decode/gif_animation.h"
#include "decode/gif_lzw_parts.h"
#include "image/image.h"
#include "image/image_file.h"
#include "image/row_sink.h"
#include "image/row_store.h"
#include "image/video_mode.h"
#include "platform/dos.h"

int16_t ReadGifDataByte() {
    GifState& g = gifState;
    if (g.dataEnded) return -1;
    if (g.subBlockLeft == 0) {
        int16_t length = ReadImageByte();
        if (length <= 0) {   // the terminator, or the end of the file
            g.dataEnded = 1;
            return -1;
        }
        g.subBlockLeft = static_cast<uint16_t>(length);
    }
    int16_t value = ReadImageByte();
    if (value < 0) {
        g.dataEnded = 1;
        return -1;
    }
    --g.subBlockLeft;
    return value;
}

void SkipGifSubBlocks() {
    GifState& g = gifState;
    if (g.dataEnded == 0) SkipSubBlocksFrom(g.subBlockLeft);
    g.subBlockLeft = 0;
    g.dataEnded = 1;
}

namespace {

// Tops the bit buffer up to at least `need` bits, a data byte at a time. False when the
// data ends first; from then on every read gives -1.
inline bool NeedBits(uint16_t need) {
    GifState& g = gifState;
    if (g.bitsExhausted) return false;
    while (g.bitCount < need) {
        int16_t value = ReadGifDataByte();
        if (value < 0) {
            g.bitsExhausted = 1;
            return false;
        }
        g.bitBuffer |= static_cast<uint64_t>(value) << g.bitCount;
        g.bitCount = static_cast<uint16_t>(g.bitCount + 8);
    }
    return true;
}

inline int16_t TakeBits(uint16_t n) {
    GifState& g = gifState;
    int16_t value = static_cast<int16_t>(g.bitBuffer & ((1u << n) - 1));
    g.bitBuffer >>= n;
    g.bitCount = static_cast<uint16_t>(g.bitCount - n);
    return value;
}

}  // namespace

// The batch loop's code reader: loads as many whole data bytes as the buffer takes,
// straight from the read window while the sub-block lasts. Reading ahead inside the
// image data changes nothing that can be seen: the data is read to its end anyway.

int16_t ReadGifCodeFast(uint16_t width) {
    GifState& g = gifState;
    if (g.bitCount < width) {
        if (g.bitsExhausted) return -1;
        uint64_t bits = g.bitBuffer;
        unsigned count = g.bitCount;
        while (count <= 55) {   // room for at least one more byte
            uint16_t held = static_cast<uint16_t>(imageFile.held - imageFile.position);
            if (g.subBlockLeft != 0 && imageFile.position < imageFile.held) {
                unsigned take = (63 - count) / 8;
                if (take > g.subBlockLeft) take = g.subBlockLeft;
                if (take > held) take = held;
                const uint8_t* p = imageFile.cursor;
                for (unsigned k = 0; k < take; ++k) {
                    bits |= static_cast<uint64_t>(p[k]) << count;
                    count += 8;
                }
                imageFile.cursor += take;
                imageFile.position = static_cast<uint16_t>(imageFile.position + take);
                g.subBlockLeft = static_cast<uint16_t>(g.subBlockLeft - take);
            } else {
                int16_t value = ReadGifDataByte();   // a length byte or a window refill
                if (value < 0) break;
                bits |= static_cast<uint64_t>(value) << count;
                count += 8;
            }
        }
        g.bitBuffer = bits;
        g.bitCount = static_cast<uint16_t>(count);
        if (count < width) {
            g.bitsExhausted = 1;
            return -1;
        }
    }
    return TakeBits(width);
}

int16_t ReadGifBits(uint16_t n) {
    if (!NeedBits(n)) return -1;
    return TakeBits(n);
}

int16_t ReadGifCode(uint16_t width) {
    if (width <= 8) return ReadGifBits(width);
    if (!NeedBits(width)) return -1;   // 8 low bits, then width - 8 high bits
    return TakeBits(width);
}
