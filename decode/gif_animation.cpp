// Animated GIFs: counting the images, the colours of all frames, and compositing each
// frame on the logical screen held in the row store.
#include "decode/gif_animation.h"

#include <cstring>
#include <utility>

#include "decode/gif.h"
#include "load/colour.h"
#include "load/colour_choice.h"
#include "load/progress.h"
#include "load/image_file.h"
#include "load/row_store.h"
#include "load/video_mode.h"
#include "platform/dos.h"
#include "platform/graph.h"

GifAnimation gifAnimation;

namespace {

// ---- The colours of all tables --------------------------------------------------------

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

uint8_t UnionIndex(const uint8_t* rgb) {
    uint32_t key = static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
    uint32_t slot = SlotOf(key);
    return colourUnion.key[slot] == key ? static_cast<uint8_t>(colourUnion.index[slot]) : 0;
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
    int16_t bits = imageInfo.bitsPerPixel, displayBits = displayInfo.bitsPerPixel;
    imageInfo.bitsPerPixel = 8;
    if (displayBits == 2) displayInfo.bitsPerPixel = 1;
    ReduceRowColours(map, static_cast<int16_t>(count));
    imageInfo.bitsPerPixel = bits;
    displayInfo.bitsPerPixel = displayBits;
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

// ---- Walking the blocks ---------------------------------------------------------------

// One sub-block into block (256 bytes); its length, or -1 when the file ended in it.
int16_t ReadSubBlock(uint8_t* block) {
    int16_t length = ReadImageByte();
    if (length < 0) return -1;
    for (int16_t i = 0; i < length; ++i) {
        int16_t value = ReadImageByte();
        if (value < 0) return -1;
        block[i] = static_cast<uint8_t>(value);
    }
    return length;
}

// An extension after its introducer: the graphic control goes to the pending frame, the
// loop count is taken from the NETSCAPE2.0 block (the last of several, as browsers take
// it); the rest is skipped. 0 when the file ended inside it.
int16_t ReadExtension(int16_t label, bool walking) {
    GifAnimation& a = gifAnimation;
    uint8_t block[256];
    if (label == 0xF9 && !walking) {
        int16_t length = ReadSubBlock(block);
        if (length < 0) return 0;
        if (length == 0) return 1;
        if (length >= 4) {
            GifFrame& f = a.pending;
            uint16_t disposal = static_cast<uint16_t>((block[0] >> 2) & 7);
            // 4 is taken as 3, as browsers do; 5 to 7 mean nothing and leave the frame.
            f.disposal = disposal == 4 ? 3 : disposal > 4 ? 0 : disposal;
            f.transparent = (block[0] & 1) ? block[3] : -1;
            uint16_t hundredths = static_cast<uint16_t>(block[1] | block[2] << 8);
            // A delay of 0 or 1 shows for 10 hundredths, as browsers show it.
            f.delay = static_cast<uint16_t>(hundredths <= 1 ? 100 : hundredths * 10u > 65535u ? 65535u : hundredths * 10u);
        }
        return SkipSubBlocksFrom(0);
    }
    if (label == 0xFF && walking) {
        int16_t length = ReadSubBlock(block);
        if (length < 0) return 0;
        if (length == 0) return 1;
        if (length == 11 && (memcmp(block, "NETSCAPE2.0", 11) == 0 || memcmp(block, "ANIMEXTS1.0", 11) == 0)) {
            int16_t data = ReadSubBlock(block);
            if (data < 0) return 0;
            if (data == 0) return 1;
            if (data >= 3 && block[0] == 1) a.loopCount = block[1] | block[2] << 8;
        }
        return SkipSubBlocksFrom(0);
    }
    return SkipSubBlocksFrom(0);
}

uint16_t Clipped(uint16_t start, uint16_t length, uint16_t limit) {
    if (start >= limit) return 0;
    return length < limit - start ? length : static_cast<uint16_t>(limit - start);
}

// ---- The composited screen -----------------------------------------------------------

uint8_t canvasRow[65536];
uint8_t progressRow[RowImageHeader + 65536];

uint32_t CanvasOffset(uint16_t y) { return StoreSignatureLength + static_cast<uint32_t>(y) * imageInfo.rowLength; }

// Row y of the screen, to read and change; from the work file into canvasRow.
uint8_t* CanvasRow(uint16_t y) {
    if (rowStore.memoryBlock != nullptr) return rowStore.memoryBlock + CanvasOffset(y);
    uint16_t handle = gifAnimation.canvasHandle;
    uint16_t done = 0;
    if (DosSeekFile(handle, static_cast<int32_t>(CanvasOffset(y)), DosSeekStart, nullptr) != 0 ||
        DosReadFile(handle, canvasRow, imageInfo.rowLength, &done) != 0)
        done = 0;
    if (done < imageInfo.rowLength) memset(canvasRow + done, gifAnimation.black, imageInfo.rowLength - done);
    return canvasRow;
}

// Row y back into the store after CanvasRow. 1, or 0 when the work file failed.
int16_t PutCanvasRow(uint16_t y) {
    if (rowStore.memoryBlock != nullptr) return 1;
    uint16_t done = 0;
    if (DosSeekFile(gifAnimation.canvasHandle, static_cast<int32_t>(CanvasOffset(y)), DosSeekStart, nullptr) != 0 ||
        DosWriteFile(gifAnimation.canvasHandle, canvasRow, imageInfo.rowLength, &done) != 0 ||
        done != imageInfo.rowLength) {
        NoteLoadReason("cannot write the work file: %s", DosExtendedErrorText());
        return 0;
    }
    return 1;
}

// Every pixel of the screen black, as before the first frame.
int16_t ClearCanvas() {
    GifAnimation& a = gifAnimation;
    memset(canvasRow, a.black, imageInfo.rowLength);
    uint16_t currentRow = imageInfo.currentRow;
    int16_t ok = 1;
    for (uint16_t y = 0; y < a.screenHeight && ok; ++y) {
        if (rowStore.memoryBlock != nullptr) {
            imageInfo.currentRow = y;   // counted as stored, so the end of the load keeps it
            StoreRowAt(canvasRow);
        } else {
            ok = PutCanvasRow(y);
        }
    }
    imageInfo.currentRow = currentRow;
    return ok;
}

// The rows the current frame covers, as a rectangle clipped to the screen.
void FrameRectangle(const GifFrame& f, uint16_t* width, uint16_t* height) {
    *width = Clipped(f.left, f.width, gifAnimation.screenWidth);
    *height = Clipped(f.top, f.height, gifAnimation.screenHeight);
}

void DropSaved() {
    GifAnimation& a = gifAnimation;
    if (a.saved != nullptr) {
        FarFree(a.saved);
        a.saved = nullptr;
    }
}

// Disposal 3: what the frame will cover, kept until it is disposed of. When no memory
// is left for it the frame stays, as disposal 1 leaves it.
void SaveRectangle(const GifFrame& f) {
    GifAnimation& a = gifAnimation;
    DropSaved();
    uint16_t width, height;
    FrameRectangle(f, &width, &height);
    if (width == 0 || height == 0) return;
    a.saved = static_cast<uint8_t*>(FarMalloc(static_cast<uint32_t>(width) * height));
    if (a.saved == nullptr) return;
    a.savedLeft = f.left;
    a.savedTop = f.top;
    a.savedWidth = width;
    a.savedHeight = height;
    for (uint16_t y = 0; y < height; ++y)
        memcpy(a.saved + static_cast<uint32_t>(y) * width, CanvasRow(static_cast<uint16_t>(f.top + y)) + f.left, width);
}

int16_t DisposeFrame(const GifFrame& f) {
    GifAnimation& a = gifAnimation;
    int16_t ok = 1;
    if (f.disposal == 2) {
        uint16_t width, height;
        FrameRectangle(f, &width, &height);
        for (uint16_t y = 0; y < height && ok; ++y) {
            uint16_t row = static_cast<uint16_t>(f.top + y);
            memset(CanvasRow(row) + f.left, a.black, width);
            ok = PutCanvasRow(row);
        }
    } else if (f.disposal == 3 && a.saved != nullptr) {
        for (uint16_t y = 0; y < a.savedHeight && ok; ++y) {
            uint16_t row = static_cast<uint16_t>(a.savedTop + y);
            memcpy(CanvasRow(row) + a.savedLeft, a.saved + static_cast<uint32_t>(y) * a.savedWidth, a.savedWidth);
            ok = PutCanvasRow(row);
        }
    }
    DropSaved();
    return ok;
}

// ---- The frames' blocks ----------------------------------------------------------------

// The blocks up to the next image: its descriptor, its table and its minimum code size
// into frame and the frame map. 1 when an image follows, 0 when the stream ends there
// (the trailer, a byte that starts no block, or the end of the file).
int16_t ReadFrameBlocks(GifFrame* frame) {
    GifAnimation& a = gifAnimation;
    for (;;) {
        int16_t block = ReadImageByte();
        if (block == 0x21) {
            int16_t label = ReadImageByte();
            if (label < 0 || ReadExtension(label, false) == 0) return 0;
            continue;
        }
        if (block != 0x2C) return 0;
        *frame = a.pending;
        a.pending = GifFrame{};
        frame->left = static_cast<uint16_t>(ReadImageWord());
        frame->top = static_cast<uint16_t>(ReadImageWord());
        frame->width = static_cast<uint16_t>(ReadImageWord());
        frame->height = static_cast<uint16_t>(ReadImageWord());
        int16_t packed = ReadImageByte();
        if (packed < 0) return 0;
        a.interlaced = static_cast<uint16_t>(packed & 0x40);
        if (packed & 0x80) {
            uint16_t count = ReadTableColours(static_cast<int16_t>((packed & 7) + 1));
            BuildFrameMap(count, a.frameMap);
        } else {
            memcpy(a.frameMap, a.globalMap, sizeof a.frameMap);
        }
        int16_t size = ReadImageByte();
        if (size < 0) return 0;
        a.minimumCodeSize = static_cast<uint16_t>(size);
        // The row buffer holds GifMaxWidth pixels; a frame wider, or empty, or with a
        // code size the decoder refuses, is skipped, and the screen stays as it was.
        frame->usable = frame->width >= 1 && frame->width <= static_cast<uint16_t>(GifMaxWidth) &&
                        frame->height >= 1 && frame->height <= 32767 && size <= 11;
        return 1;
    }
}

// The decoder's state for the frame's image data, which follows in the reader.
void BeginFrame(const GifFrame& f) {
    GifAnimation& a = gifAnimation;
    GifState& g = gifState;
    if (f.disposal == 3) SaveRectangle(f);
    else DropSaved();
    g.endFlag = 0;
    g.dataEnded = 0;
    g.bitsExhausted = 0;
    g.subBlockLeft = 0;
    g.damaged = 0;
    g.pass = 0;
    g.tableRoots = 0;
    // A frame without a transparent colour is decoded straight to display indices.
    g.rootMap = f.transparent < 0 ? a.frameMap : nullptr;
    g.interlaced = a.interlaced;
    g.minimumCodeSize = a.minimumCodeSize;
    g.descriptorAccepted = 1;
    imageInfo.width = static_cast<int16_t>(f.usable ? f.width : 0);
    imageInfo.height = static_cast<int16_t>(f.usable ? f.height : 0);
    imageInfo.currentRow = 0;
    g.codesStarted = 0;
    if (!f.usable) {
        g.damaged = a.minimumCodeSize > 11;
        SkipSubBlocksFrom(0);
        g.endFlag = 1;
    }
}

// One line for a frame whose data was damaged or cut short; frames after the first are
// said once, in their first loop.
void NoteFrameEnding() {
    GifAnimation& a = gifAnimation;
    const GifState& g = gifState;
    const GifFrame& f = a.current;
    bool cut = f.usable && static_cast<int32_t>(imageInfo.currentRow) < imageInfo.height;
    if (!cut && !g.damaged && f.usable) return;
    if (a.loopsDone != 0) return;
    unsigned number = a.frame + 1u;
    if (!f.usable && !g.damaged)
        NoteLoadReason("GIF frame %u of %u is %u x %u pixels, which this viewer cannot decode; it is skipped", number,
                       a.frameCount, f.width, f.height);
    else if (!f.usable)
        NoteLoadReason("GIF frame %u of %u damaged: a minimum code size of %u (at most 11); it is skipped", number,
                       a.frameCount, a.minimumCodeSize);
    else
        NoteLoadReason("GIF frame %u of %u %s after row %u of %u; the rest of it is not drawn", number, a.frameCount,
                       g.damaged ? "damaged" : "cut short", static_cast<unsigned>(imageInfo.currentRow), f.height);
    a.reportWaiting = 1;
}

}  // namespace

uint16_t CountGifImages(int16_t packed) {
    GifAnimation& a = gifAnimation;
    uint32_t start = ImageReaderOffset();
    int16_t screenBits = static_cast<int16_t>((packed & 7) + 1);
    uint32_t area = static_cast<uint32_t>(static_cast<uint16_t>(imageInfo.width)) * static_cast<uint16_t>(imageInfo.height);
    ClearColourUnion();
    const uint8_t black[3] = {0, 0, 0};
    AddColour(black, 1);
    uint16_t count = 0;
    int16_t deepest = screenBits;
    if (packed & 0x80) {
        uint16_t entries = ReadTableColours(screenBits);
        for (uint16_t i = 0; i < entries; ++i) AddColour(tableColours + 3 * i, area / entries + 1);
    }
    a.firstBlock = ImageReaderOffset();
    for (;;) {
        int16_t block = ReadImageByte();
        if (block == 0x21) {
            int16_t label = ReadImageByte();
            if (label < 0 || ReadExtension(label, true) == 0) break;
            continue;
        }
        if (block != 0x2C) break;
        ReadImageWord();
        ReadImageWord();
        uint32_t frameArea = static_cast<uint32_t>(static_cast<uint16_t>(ReadImageWord()));
        frameArea *= static_cast<uint16_t>(ReadImageWord());
        int16_t imagePacked = ReadImageByte();
        if (imagePacked < 0) break;
        count++;
        if (imagePacked & 0x80) {
            int16_t bits = static_cast<int16_t>((imagePacked & 7) + 1);
            if (bits > deepest) deepest = bits;
            uint16_t entries = ReadTableColours(bits);
            for (uint16_t i = 0; i < entries; ++i) AddColour(tableColours + 3 * i, frameArea / entries + 1);
        }
        if (ReadImageByte() < 0 || SkipSubBlocksFrom(0) == 0) break;   // minimum code size, data
    }
    SeekImageReader(start);
    if (count > 1) imageInfo.bitsPerPixel = deepest;
    return count;
}

int16_t ReadGifAnimationHeader() {
    GifAnimation& a = gifAnimation;
    a.screenWidth = static_cast<uint16_t>(imageInfo.width);
    a.screenHeight = static_cast<uint16_t>(imageInfo.height);
    imageInfo.frameCount = a.frameCount;
    imageInfo.fileRowBytes = a.screenWidth;
    if (imageInfo.width < 1 || imageInfo.width > GifMaxWidth || imageInfo.height < 1)
        NoteLoadReason("a GIF animation of %u x %u pixels (this viewer shows 1 to %d pixels across)", a.screenWidth,
                       a.screenHeight, GifMaxWidth);
    return LoadContinue;
}

int16_t ShowGifAnimationColours() {
    GifAnimation& a = gifAnimation;
    const GifState& g = gifState;
    if (imageInfo.width < 1 || imageInfo.width > GifMaxWidth || imageInfo.height < 1) return LoadContinue;   // refused
    SetUpColours();
    if (g.screenPacked & 0x80) {
        uint16_t count = static_cast<uint16_t>(1u << ((g.screenPacked & 7) + 1));
        for (uint16_t i = 0; i < 3 * count; ++i) tableColours[i] = i < g.globalTable.held ? g.globalTable.bytes[i] : 0xFF;
        BuildFrameMap(count, a.globalMap);
    } else {
        // Without a global table, frames without a table of their own show black.
        memset(a.globalMap, a.black, sizeof a.globalMap);
    }
    // The view's own read window (the image file keeps its buffer for the frames) comes
    // before the store, which goes to the work file when what is left cannot hold it.
    a.viewWindow = static_cast<uint8_t*>(FarMalloc(ReadBufferSize));
    if (a.viewWindow == nullptr) {
        NoteLoadReason("not enough memory for the animation's read buffer (%u KB)", (ReadBufferSize + 1023u) / 1024u);
        return LoadNoMemory;
    }
    return LoadContinue;
}

int16_t StartGifFrames() {
    GifAnimation& a = gifAnimation;
    if (rowStore.memoryBlock == nullptr &&
        DosOpenFile(loadWorkPath, DosAccessReadWrite, &a.canvasHandle) != 0) {
        a.canvasHandle = 0;
        NoteLoadReason("cannot open the work file for the animation's frames: %s", DosExtendedErrorText());
        return LoadFailed;
    }
    if (ClearCanvas() == 0) return LoadFailed;
    // The store holds display indices: the image is as deep as the display from here on.
    imageInfo.bitsPerPixel = displayInfo.bitsPerPixel <= 2 ? 1 : displayInfo.bitsPerPixel;
    a.loading = 1;
    SeekImageReader(a.firstBlock);
    if (ReadFrameBlocks(&a.current) == 0) {
        gifState.endFlag = 1;
        return LoadContinue;
    }
    BeginFrame(a.current);
    return LoadContinue;
}

int16_t CompositeGifRow(const uint8_t* pixels, uint16_t count, uint16_t frameRow) {
    GifAnimation& a = gifAnimation;
    const GifFrame& f = a.current;
    uint16_t y = static_cast<uint16_t>(f.top + frameRow);
    if (f.top + frameRow >= a.screenHeight) return 1;
    uint16_t n = Clipped(f.left, count, a.screenWidth);
    if (n == 0) return 1;
    uint8_t* row = CanvasRow(y) + f.left;
    const uint8_t* map = a.frameMap;
    if (gifState.rootMap == map) {   // already display indices
        memcpy(row, pixels, n);
    } else if (f.transparent < 0) {
        for (uint16_t i = 0; i < n; ++i) row[i] = map[pixels[i]];
    } else {
        uint8_t clear = static_cast<uint8_t>(f.transparent);
        for (uint16_t i = 0; i < n; ++i)
            if (pixels[i] != clear) row[i] = map[pixels[i]];
    }
    if (a.loading) {
        int16_t blitWidth = static_cast<int16_t>(displayInfo.bitsPerPixel == 8 ? n * 8 : n);
        progressRow[0] = static_cast<uint8_t>(blitWidth);
        progressRow[1] = static_cast<uint8_t>(static_cast<uint16_t>(blitWidth) >> 8);
        progressRow[2] = 1;
        progressRow[3] = 0;
        memcpy(progressRow + RowImageHeader, row, n);
        int16_t width = imageInfo.width;
        imageInfo.width = static_cast<int16_t>(n);
        ShowProgressRow(progressRow, static_cast<int16_t>(f.left), static_cast<int16_t>(y), n);
        imageInfo.width = width;
    }
    return PutCanvasRow(y);
}

void FinishFirstGifFrame() {
    GifAnimation& a = gifAnimation;
    NoteFrameEnding();
    a.reportWaiting = 0;   // the load's own report says it
    a.loading = 0;
    imageInfo.width = static_cast<int16_t>(a.screenWidth);
    imageInfo.height = static_cast<int16_t>(a.screenHeight);
    imageInfo.currentRow = a.screenHeight;
    // The frames that follow read on from here; the view reads the store through a
    // window of its own.
    imageFile.kept = 1;
    rowStore.readBuffer = a.viewWindow;
    a.viewWindow = nullptr;
    a.playing = 1;
}

int16_t AdvanceGifAnimation() {
    GifAnimation& a = gifAnimation;
    if (!a.playing || a.finished) return 0;
    GifFrame next;
    int16_t found = ReadFrameBlocks(&next);
    int16_t restarted = 0;
    bool again = a.loopCount == 0 || (a.loopCount > 0 && a.loopsDone < static_cast<uint32_t>(a.loopCount));
    if (!found && again) {
        a.loopsDone++;
        a.pending = GifFrame{};
        SeekImageReader(a.firstBlock);
        found = ReadFrameBlocks(&next);
        restarted = 1;
    }
    int16_t ok = found;
    if (found) {
        if (restarted) {
            DropSaved();
            ok = ClearCanvas();
            a.frame = 0;
        } else {
            ok = DisposeFrame(a.current);
            a.frame++;
        }
        a.current = next;
        BeginFrame(a.current);
        while (ok && gifState.endFlag == 0) {
            if (DecodeGifCodes(gifState.minimumCodeSize, imageInfo.height, 0, 0xFFFF) == 0) ok = 0;
        }
        NoteFrameEnding();
        imageInfo.width = static_cast<int16_t>(a.screenWidth);
        imageInfo.height = static_cast<int16_t>(a.screenHeight);
        imageInfo.currentRow = a.screenHeight;
    }
    rowStore.bytesHeld = 0;   // the store's window no longer shows the screen as it is
    if (!ok) a.finished = 1;
    return found;
}

void ReleaseGifAnimation() {
    GifAnimation& a = gifAnimation;
    DropSaved();
    ReleaseGifFrameBuffer();
    if (a.viewWindow != nullptr) {
        FarFree(a.viewWindow);
        a.viewWindow = nullptr;
    }
    if (a.canvasHandle != 0) {
        DosCloseFile(a.canvasHandle);
        a.canvasHandle = 0;
    }
}

void ResetGifAnimation() { gifAnimation = GifAnimation{}; }
