// GIF blocks without decoding: the one block reader and sub-block skipper, the probe,
// and the header check of a file the load does not decode, walked with the image reader
// lent to that file.
#include "decode/gif.h"

#include "image/image.h"
#include "image/image_file.h"
#include "platform/dos.h"

void ReadGifBlock(GifBlock* block) {
    int16_t introducer = ReadImageByte();
    if (introducer == 0x21) {
        block->kind = GifBlockExtension;
        block->label = ReadImageByte();
        return;
    }
    if (introducer != 0x2C) {
        block->kind = GifBlockEnd;
        return;
    }
    block->kind = GifBlockImage;
    block->left = ReadImageWord();
    block->top = ReadImageWord();
    block->width = ReadImageWord();
    block->height = ReadImageWord();
    block->packed = ReadImageByte();
}

int16_t SkipSubBlocksFrom(uint16_t left) {
    for (;;) {
        if (SkipImageBytes(left) == 0) return 0;
        int16_t length = ReadImageByte();
        if (length < 0) return 0;
        if (length == 0) return 1;
        left = static_cast<uint16_t>(length);
    }
}

// The probe's test: "GIF87a" or "GIF89a" in any case, and one byte more.
bool StartsGif(const uint8_t* bytes, uint16_t count) {
    return count >= 7 && (SameLettersFolded(bytes, "GIF87a", 6) != 0 || SameLettersFolded(bytes, "GIF89a", 6) != 0);
}

// The sizes the GIF decoder checks, where the file holds them: a file of one image
// shows that image, whose size must suit; a file of more is an animation on its logical
// screen, whose size must suit (a frame of an unusable size is only skipped). The blocks
// are walked without decoding, up to the second image. 0, or 100 with the reason noted;
// 0 too where the file ends before its first image. A descriptor cut short reads its
// missing bytes as the decoder does, 0xFF.
LoadStatus CheckGifFile(const char* path, const uint8_t* bytes, uint16_t count, uint32_t /*length*/) {
    if (count < 13) return LoadContinue;
    // The file read through the image reader, lent to it for the walk.
    LendImageReader(path, bytes, count);
    uint16_t header = 13;
    if (bytes[10] & 0x80) header = static_cast<uint16_t>(header + (3u << ((bytes[10] & 7) + 1)));
    uint16_t images = 0;
    int16_t width = 0, height = 0;
    uint16_t right = 0, bottom = 0;
    if (SkipImageBytes(header) != 0) {
        while (images < 2) {
            GifBlock block;
            ReadGifBlock(&block);
            if (block.kind == GifBlockExtension) {
                if (SkipSubBlocksFrom(0) == 0) break;
                continue;
            }
            if (block.kind != GifBlockImage) break;
            if (++images == 1) {
                width = block.width;
                height = block.height;
                right = static_cast<uint16_t>(static_cast<uint16_t>(block.left) + static_cast<uint16_t>(width));
                bottom = static_cast<uint16_t>(static_cast<uint16_t>(block.top) + static_cast<uint16_t>(height));
            }
            if (images == 2 || block.packed < 0) break;
            // The local colour table and the LZW minimum code size, then the data.
            uint16_t skip = 1;
            if (block.packed & 0x80) skip = static_cast<uint16_t>(skip + (3u << ((block.packed & 7) + 1)));
            if (SkipSubBlocksFrom(skip) == 0) break;
        }
    }
    ReturnImageReader();
    if (images >= 2) {
        int16_t screenWidth = static_cast<int16_t>(bytes[6] | bytes[7] << 8);
        int16_t screenHeight = static_cast<int16_t>(bytes[8] | bytes[9] << 8);
        HoldFirstGifFrame(&screenWidth, &screenHeight, right, bottom);
        return GifSizeSuits("animation", screenWidth, screenHeight) ? LoadContinue : LoadBadFile;
    }
    if (images == 1 && !GifSizeSuits("image", width, height)) return LoadBadFile;
    return LoadContinue;
}

void HoldFirstGifFrame(int16_t* width, int16_t* height, uint16_t right, uint16_t bottom) {
    if (*width != 0 && *height != 0) return;
    if (static_cast<uint16_t>(*width) < right) *width = static_cast<int16_t>(right);
    if (static_cast<uint16_t>(*height) < bottom) *height = static_cast<int16_t>(bottom);
}

int16_t GifSizeSuits(const char* what, int16_t width, int16_t height) {
    // The store divides by the row length: a width or height of 0, or one above 32767
    // (negative as a 16-bit count), is a file we cannot show.
    bool widthSuits = width >= 1 && width <= GifMaxWidth;
    if (widthSuits && height >= 1) return 1;
    NoteLoadReason("a GIF %s of %u x %u pixels (this viewer shows 1 to %d pixels %s)", what,
                   static_cast<uint16_t>(width), static_cast<uint16_t>(height), widthSuits ? 32767 : GifMaxWidth,
                   widthSuits ? "down" : "across");
    return 0;
}


