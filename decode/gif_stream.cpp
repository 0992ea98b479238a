// GIF block stream: header, colour tables, extensions, the first image descriptor, and
// the batches of LZW codes behind it.
#include "decode/gif.h"

#include "decode/gif_animation.h"
#include "image/image.h"
#include "image/image_file.h"
#include "image/row_store.h"
#include "image/video_mode.h"
#include "platform/dos.h"
#include "platform/graph.h"

GifState gifState;

void ResetGifState() { gifState = GifState{}; }

namespace {

// A table's component at byte i: 6 bits of what the file holds, 0xFF where it ended.
uint8_t TableComponent(const GifColourTable& table, uint16_t i) {
    return i < table.held ? static_cast<uint8_t>(table.bytes[i] >> 2) : 0xFF;
}

}  // namespace

int16_t LoadGifColourTable(int16_t bits, const GifColourTable& table) {
    int16_t count = static_cast<int16_t>(1 << bits);
    bool colourDisplay = displayInfo.bitsPerPixel > 1;
    for (int16_t i = 0; i < count; ++i) {
        // A byte missing at the end of the file is kept as 0xFF.
        PaletteEntry& entry = palette[i];
        entry.red = TableComponent(table, 3 * i);
        entry.green = TableComponent(table, 3 * i + 1);
        entry.blue = TableComponent(table, 3 * i + 2);
        if (colourDisplay && count < 16) {
            remapTable[i] = (int32_t{entry.blue} << 16) | (int32_t{entry.green} << 8) | entry.red;
            _remappalette(i, remapTable[i]);
        }
    }
    if (colourDisplay && count >= 16) ProgramPalette(count);
    if (displayInfo.bitsPerPixel == 1 || bits == 1) {
        remapTable[0] = 0;
        remapTable[1] = 0x00FFFFFF;
        _remapallpalette(remapTable);
    }
    return 1;
}

void ReadGifColourTable(int16_t bits, GifColourTable* table) {
    uint16_t bytes = static_cast<uint16_t>(3u << bits);
    table->held = 0;
    for (uint16_t i = 0; i < bytes; ++i) {
        int16_t value = ReadImageByte();
        if (value >= 0) table->bytes[table->held++] = static_cast<uint8_t>(value);
    }
}

namespace {

// The image descriptor and its colour table: the image's size, and the size its mode
// is chosen for when it brings colours of its own. A size the store cannot hold is
// noted; the driver refuses it once the mode is set. The image is always placed at the
// top left, whatever its position.
void TakeImageDescriptor(const GifBlock& block) {
    GifState& g = gifState;
    imageInfo.width = block.width;
    imageInfo.height = block.height;
    int16_t packed = block.packed;
    g.interlaced = static_cast<uint16_t>(packed & 0x40);
    imageInfo.frameCount = 1;
    if (packed & 0x80) {
        g.localBits = static_cast<uint16_t>((packed & 7) + 1);
        imageInfo.bitsPerPixel = static_cast<int16_t>(g.localBits);
        imageInfo.modeWidth = imageInfo.width;
        imageInfo.modeHeight = imageInfo.height;
        ReadGifColourTable(imageInfo.bitsPerPixel, &g.localTable);
    }
    g.subBlockLeft = 0;
    g.endFlag = 1;   // until the image is accepted
    if (!GifSizeSuits("image", imageInfo.width, imageInfo.height)) return;
    g.endFlag = 0;
    imageInfo.fileRowBytes = static_cast<uint16_t>(imageInfo.width);
    g.descriptorAccepted = 1;
}

}  // namespace

LoadStatus ReadGifHeader() {
    GifState& g = gifState;
    for (int i = 0; i < 6; ++i) ReadImageByte();   // signature and version, tested by the probe
    imageInfo.width = ReadImageWord();
    imageInfo.height = ReadImageWord();
    int16_t packed = ReadImageByte();
    imageInfo.bitsPerPixel = static_cast<int16_t>((packed & 7) + 1);
    imageInfo.modeWidth = imageInfo.width;
    imageInfo.modeHeight = imageInfo.height;
    g.screenPacked = static_cast<uint16_t>(packed);
    g.colourResolution = static_cast<uint16_t>((packed & 0x70) >> 4);
    ReadImageByte();   // background colour index
    if (ReadImageByte() < 0) {   // pixel aspect ratio: browsers ignore it, and so does the view
        NoteLoadReason("too short for a GIF (its screen descriptor is cut short)");
        return LoadBadFile;
    }
    // A file of more than one image is an animation on its logical screen.
    gifAnimation.frameCount = CountGifImages(packed);
    if (packed & 0x80) ReadGifColourTable(static_cast<int16_t>((packed & 7) + 1), &g.globalTable);
    if (gifAnimation.frameCount > 1) return ReadGifAnimationHeader();

    while (g.endFlag == 0 && g.descriptorAccepted == 0) {
        GifBlock block;
        ReadGifBlock(&block);
        if (block.kind == GifBlockExtension) {   // all skipped
            if (SkipSubBlocksFrom(0) == 0) g.endFlag = 1;
        } else if (block.kind == GifBlockImage) {
            TakeImageDescriptor(block);
        } else {
            g.endFlag = 1;
        }
    }
    if (g.endFlag == 0) {
        int16_t size = ReadImageByte();
        if (size < 0) {
            g.endFlag = 1;
        } else {
            g.minimumCodeSize = static_cast<uint16_t>(size);
        }
    }
    return LoadContinue;
}

LoadStatus ShowGifColours() {
    GifState& g = gifState;
    if (gifAnimation.frameCount > 1) return ShowGifAnimationColours();
    // Without a global table the image shows in the display's own colours, those the
    // mode has just set, unless the image brings a local table of its own.
    if (g.screenPacked & 0x80) LoadGifColourTable(static_cast<int16_t>((g.screenPacked & 7) + 1), g.globalTable);
    else ReadDisplayColours();
    if (g.localBits != 0) LoadGifColourTable(static_cast<int16_t>(g.localBits), g.localTable);
    return LoadContinue;
}

void RewindGifDecoder() { imageInfo.currentRow = 0; }

namespace {

// An image whose data ended before its last row is shown as far as it came; the reason
// line says so.
void NoteGifEnding() {
    const GifState& g = gifState;
    if (g.descriptorAccepted == 0 || static_cast<int32_t>(imageInfo.currentRow) >= imageInfo.height) return;
    const char* how = g.damaged ? "GIF data damaged" : "GIF cut short";
    if (g.interlaced)
        NoteLoadReason("%s in interlace pass %u of 4 (at row %u of %u); the rest shows as colour 0", how,
                       g.pass + 1u, static_cast<unsigned>(imageInfo.currentRow), static_cast<uint16_t>(imageInfo.height));
    else
        NoteLoadReason("%s after row %u of %u; the rest shows as colour 0", how,
                       static_cast<unsigned>(imageInfo.currentRow), static_cast<uint16_t>(imageInfo.height));
}

}  // namespace

LoadStatus DecodeGifBatch(uint16_t rows) {
    int16_t result = LoadContinue;
    if (gifAnimation.frameCount > 1 && gifAnimation.loading == 0 && gifAnimation.playing == 0) {
        result = StartGifFrames();
        if (result != LoadContinue) return result;
    }
    // An animation's first frame decodes into rows of its own.
    GifRows* decoded = gifAnimation.frameCount > 1 ? &gifAnimation.rows : StillGifRows();
    uint16_t start = decoded->row;
    uint16_t stop = static_cast<uint16_t>(start + rows);
    if (gifState.endFlag == 0 && decoded->row < stop) {
        if (DecodeGifCodes(decoded, gifState.minimumCodeSize, start, stop) == 0) {
            result = LoadFailed;
            gifState.endFlag = 1;
        }
    }
    if (gifAnimation.frameCount > 1) ShowGifFrameProgress();
    if (gifState.endFlag != 0 && result == LoadContinue) {
        result = LoadDone;
        // Every decoded row is counted and shown, whatever the depth: the height stays.
        if (gifAnimation.frameCount > 1) {
            FinishFirstGifFrame();
        } else {
            NoteGifEnding();
            // The rows below the last one the data reached hold nothing: the store reads
            // them as colour 0 without clearing them. Interlaced rows go down the image
            // in the first pass too; after it, the passes have been everywhere.
            uint16_t reached = static_cast<uint16_t>(imageInfo.currentRow + 1);
            if ((gifState.interlaced == 0 || gifState.pass == 0) && reached < static_cast<uint16_t>(imageInfo.height))
                LimitRowsWithData(0, reached, 0);
        }
    }
    if (result == LoadFailed && gifState.minimumCodeSize > 11)
        NoteLoadReason("a GIF with a minimum code size of %u (at most 11)", gifState.minimumCodeSize);
    return result;
}

void ResetGifDecoder() {
    ResetGifState();
    ResetGifAnimation();
}
