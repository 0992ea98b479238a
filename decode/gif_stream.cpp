// GIF block stream: header, colour tables, extensions, the first image descriptor, and
// the batches of LZW codes behind it.
#include "decode/gif.h"

#include "decode/gif_animation.h"
#include "load/load.h"
#include "load/row_store.h"
#include "load/video_mode.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "view/view_state.h"

GifState gifState;

void ResetGifState() { gifState = GifState{}; }

int16_t RefillImageWindow() {
    if (rowStore.position >= rowStore.bytesHeld) {
        rowStore.windowStart += rowStore.bytesHeld;
        rowStore.position = 0;
        uint16_t done = 0;
        if (DosReadFile(rowStore.fileHandle, rowStore.readBuffer, ReadWindowSize, &done) != 0) done = 0;
        rowStore.bytesHeld = done;
        rowStore.cursor = rowStore.readBuffer;
    }
    if (rowStore.bytesHeld == 0) return -1;
    ++rowStore.position;
    return *rowStore.cursor++;
}

int16_t ReadImageWord() {
    int16_t low = ReadImageByte();
    int16_t high = ReadImageByte();
    return static_cast<int16_t>(((high & 0xFF) << 8) | (low & 0xFFFF));
}

int16_t ExpectImageByte(int16_t value) { return ReadImageByte() == value ? 1 : 0; }

int16_t LoadGifColourTable(int16_t bits, int16_t /*colourResolution*/) {
    int16_t count = static_cast<int16_t>(1 << bits);
    bool colourDisplay = displayInfo.bitsPerPixel > 1;
    for (int16_t i = 0; i < count; ++i) {
        // A byte missing at the end of the file (-1) is kept as 0xFF.
        PaletteEntry& entry = palette[i];
        entry.red = static_cast<uint8_t>(ReadImageByte() >> 2);
        entry.green = static_cast<uint8_t>(ReadImageByte() >> 2);
        entry.blue = static_cast<uint8_t>(ReadImageByte() >> 2);
        if (colourDisplay && count < 16) {
            remapTable[i] = (int32_t{entry.blue} << 16) | (int32_t{entry.green} << 8) | entry.red;
            _remappalette(i, remapTable[i]);
        }
    }
    if (colourDisplay && count >= 16) ProgramPalette(count);
    if (displayInfo.bitsPerPixel == 1 || imageInfo.bitsPerPixel == 1) {
        remapTable[0] = 0;
        remapTable[1] = 0x00FFFFFF;
        _remapallpalette(remapTable);
    }
    return 1;
}

namespace {

// Skips an extension's data sub-blocks. 0 when the file ended inside them.
int16_t SkipExtensionBlocks() {
    for (;;) {
        int16_t length = ReadImageByte();
        if (length < 0) return 0;
        if (length == 0) return 1;
        while (length-- > 0) {
            if (ReadImageByte() < 0) return 0;
        }
    }
}

// Image descriptor up to and including AllocateRowStore. LoadContinue when accepted.
int16_t ReadImageDescriptor() {
    ReadImageWord();   // left and top: the image is always placed at the top left
    ReadImageWord();
    imageInfo.width = ReadImageWord();
    imageInfo.height = ReadImageWord();
    int16_t packed = ReadImageByte();
    gifState.interlaced = static_cast<uint16_t>(packed & 0x40);
    if (packed & 0x80) {
        imageInfo.bitsPerPixel = static_cast<int16_t>((packed & 7) + 1);
        if (ChooseVideoMode() == 0) return LoadFailed;
        LoadGifColourTable(imageInfo.bitsPerPixel, static_cast<int16_t>(gifState.colourResolution));
    }
    gifState.subBlockLeft = 0;
    // The store divides by the row length: a width or height of 0, or one above 32767
    // (negative as a 16-bit count), is a file we cannot show.
    if (imageInfo.width < 1 || imageInfo.width > GifMaxWidth || imageInfo.height < 1) {
        NoteLoadReason("a GIF image of %u x %u pixels (this viewer shows 1 to %d pixels across)",
                       static_cast<uint16_t>(imageInfo.width), static_cast<uint16_t>(imageInfo.height), GifMaxWidth);
        return LoadBadFile;
    }
    imageInfo.fileRowBytes = static_cast<uint16_t>(imageInfo.width);
    imageInfo.rowLength = static_cast<uint16_t>(imageInfo.width);
    if (AllocateRowStore() != 0) return LoadFailed;
    imageInfo.currentRow = 0;
    gifState.descriptorAccepted = 1;
    return LoadContinue;
}

// The header work of a load's first call. LoadContinue, or the status that ends the load.
int16_t ReadGifHeader() {
    if (OpenImageFile() != 0) {
        rowStore.fileHandle = 0;
        return LoadCannotOpen;
    }
    for (int i = 0; i < 6; ++i) ReadImageByte();   // signature and version, tested by the probe
    imageInfo.width = ReadImageWord();
    imageInfo.height = ReadImageWord();
    int16_t packed = ReadImageByte();
    imageInfo.bitsPerPixel = static_cast<int16_t>((packed & 7) + 1);
    gifState.colourResolution = static_cast<uint16_t>((packed & 0x70) >> 4);
    ReadImageByte();   // background colour index
    if (ReadImageByte() < 0) {   // pixel aspect ratio: browsers ignore it, and so does the view
        NoteLoadReason("too short for a GIF (its screen descriptor is cut short)");
        return LoadBadFile;
    }
    // A file of more than one image is an animation on its logical screen.
    gifAnimation.frameCount = CountGifImages(packed);
    if (gifAnimation.frameCount > 1) return StartGifAnimation(packed);
    if (ChooseVideoMode() == 0) return LoadNoVideoMode;
    // Without a global table the image shows in the display's own colours, those the
    // mode has just set, unless the image brings a local table of its own.
    if (packed & 0x80) {
        LoadGifColourTable(imageInfo.bitsPerPixel, static_cast<int16_t>(gifState.colourResolution));
    } else {
        ReadDisplayColours();
    }

    int16_t block = ReadImageByte();
    if (block < 0) gifState.endFlag = 1;
    while (gifState.endFlag == 0 && gifState.descriptorAccepted == 0) {
        if (block == 0x21) {        // extension: label, then sub-blocks, all skipped
            ReadImageByte();
            if (SkipExtensionBlocks() == 0) {
                gifState.endFlag = 1;
                break;
            }
            block = ReadImageByte();
            if (block < 0) gifState.endFlag = 1;
        } else if (block == 0x2C) { // image descriptor
            int16_t status = ReadImageDescriptor();
            if (status != LoadContinue) {
                gifState.endFlag = 1;
                return status;
            }
        } else {                    // trailer, or a byte that starts no block
            gifState.endFlag = 1;
        }
    }
    if (gifState.endFlag == 0) {
        int16_t size = ReadImageByte();
        if (size < 0) {
            gifState.endFlag = 1;
        } else {
            gifState.minimumCodeSize = static_cast<uint16_t>(size);
        }
    }
    return LoadContinue;
}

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

int16_t DecodeGifBatch() {
    int16_t result = LoadContinue;
    if (decoderFirstCall) {
        result = ReadGifHeader();
        if (result != LoadContinue) return result;
    }
    uint16_t start = imageInfo.currentRow;
    uint16_t stop = static_cast<uint16_t>(start + viewState.scrollStep);
    if (gifState.endFlag == 0 && imageInfo.currentRow < stop) {
        if (DecodeGifCodes(gifState.minimumCodeSize, imageInfo.height, start, stop) == 0) {
            result = LoadFailed;
            gifState.endFlag = 1;
        }
    }
    if (gifState.endFlag != 0 && result == LoadContinue) {
        result = LoadDone;
        // Every decoded row is counted and shown, whatever the depth: the height stays.
        if (gifAnimation.frameCount > 1) FinishFirstGifFrame();
        else NoteGifEnding();
    }
    if (result == LoadFailed && gifState.minimumCodeSize > 11)
        NoteLoadReason("a GIF with a minimum code size of %u (at most 11)", gifState.minimumCodeSize);
    return result;
}
