// GIF blocks without decoding: the skipping of data sub-blocks, the probe, and the
// header check of a file the load does not decode, walked from the bytes the probe read
// and pieces of the file.
#include "decode/gif.h"

#include "load/image.h"
#include "load/image_file.h"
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

namespace {

// The bytes of a file for a walk over its blocks: its first bytes as the probe read
// them, then pieces read from the file as the walk passes them.
struct BlockWalk {
    const char* path = nullptr;
    const uint8_t* start = nullptr;
    uint16_t startCount = 0;
    uint16_t handle = 0;
    uint8_t piece[4096];
    uint32_t pieceStart = 0;
    uint16_t pieceHeld = 0;
    bool ended = false;   // the file ends here, or cannot be read further
};

// The byte at offset, -1 past the end of the file.
int16_t WalkByte(BlockWalk& walk, uint32_t offset) {
    if (offset < walk.startCount) return walk.start[offset];
    if (offset >= walk.pieceStart && offset < walk.pieceStart + walk.pieceHeld) return walk.piece[offset - walk.pieceStart];
    if (walk.ended) return -1;
    if (walk.handle == 0 && DosOpenFile(walk.path, DosAccessRead, &walk.handle) != 0) {
        walk.handle = 0;
        walk.ended = true;
        return -1;
    }
    uint32_t position = 0;
    uint16_t done = 0;
    if (DosSeekFile(walk.handle, static_cast<int32_t>(offset), DosSeekStart, &position) != 0 ||
        DosReadFile(walk.handle, walk.piece, sizeof walk.piece, &done) != 0 || done == 0) {
        walk.ended = true;
        return -1;
    }
    walk.pieceStart = offset;
    walk.pieceHeld = done;
    return walk.piece[0];
}

// Past the data sub-blocks that start at at; false when the file ends first.
bool SkipSubBlocks(BlockWalk& walk, uint32_t* at) {
    for (;;) {
        int16_t length = WalkByte(walk, *at);
        if (length < 0) return false;
        *at += static_cast<uint32_t>(length) + 1;
        if (length == 0) return true;
    }
}

}  // namespace

// The sizes the GIF decoder checks, where the file holds them: a file of one image
// shows that image, whose size must suit; a file of more is an animation on its logical
// screen, whose size must suit (a frame of an unusable size is only skipped). The blocks
// are walked without decoding, up to the second image. 0, or 100 with the reason noted;
// 0 too where the file ends before its first image. A descriptor cut short reads its
// missing bytes as the decoder does, 0xFF.
int16_t CheckGifFile(const char* path, const uint8_t* bytes, uint16_t count, uint32_t /*length*/) {
    if (count < 13) return LoadContinue;
    BlockWalk walk;
    walk.path = path;
    walk.start = bytes;
    walk.startCount = count;
    uint32_t at = 13;
    if (bytes[10] & 0x80) at += 3u << ((bytes[10] & 7) + 1);
    uint16_t images = 0;
    int16_t width = 0, height = 0;
    while (images < 2) {
        int16_t block = WalkByte(walk, at);
        if (block == 0x21) {   // extension: label, then sub-blocks
            at += 2;
            if (!SkipSubBlocks(walk, &at)) break;
            continue;
        }
        if (block != 0x2C) break;
        if (++images == 1) {
            uint8_t size[4];
            for (uint32_t i = 0; i < 4; ++i) {
                int16_t value = WalkByte(walk, at + 5 + i);
                size[i] = value < 0 ? 0xFF : static_cast<uint8_t>(value);
            }
            width = static_cast<int16_t>(size[0] | size[1] << 8);
            height = static_cast<int16_t>(size[2] | size[3] << 8);
        }
        int16_t flags = WalkByte(walk, at + 9);
        if (flags < 0) break;
        at += 10;
        if (flags & 0x80) at += 3u << ((flags & 7) + 1);
        at += 1;   // the LZW minimum code size
        if (!SkipSubBlocks(walk, &at)) break;
    }
    if (walk.handle != 0) DosCloseFile(walk.handle);
    if (images >= 2) {
        int16_t screenWidth = static_cast<int16_t>(bytes[6] | bytes[7] << 8);
        int16_t screenHeight = static_cast<int16_t>(bytes[8] | bytes[9] << 8);
        if (screenWidth < 1 || screenWidth > GifMaxWidth || screenHeight < 1) {
            NoteLoadReason("a GIF animation of %u x %u pixels (this viewer shows 1 to %d pixels across)",
                           static_cast<uint16_t>(screenWidth), static_cast<uint16_t>(screenHeight), GifMaxWidth);
            return LoadBadFile;
        }
        return LoadContinue;
    }
    if (images == 1 && (width < 1 || width > GifMaxWidth || height < 1)) {
        NoteLoadReason("a GIF image of %u x %u pixels (this viewer shows 1 to %d pixels across)",
                       static_cast<uint16_t>(width), static_cast<uint16_t>(height), GifMaxWidth);
        return LoadBadFile;
    }
    return LoadContinue;
}


