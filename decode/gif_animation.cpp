// Animated GIFs: the images counted and the frames' blocks read, the opening of an
// animation's load, and each frame after the first decoded onto the screen in turn.
#include "decode/gif_animation.h"

#include <cstring>

#include "decode/gif.h"
#include "image/image.h"
#include "image/image_file.h"
#include "image/colour_choice.h"
#include "image/row_store.h"
#include "image/video_mode.h"
#include "platform/bios.h"
#include "platform/dos.h"

GifAnimation gifAnimation;

namespace {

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
    // The walk reads the graphic controls too: the first image's transparent index
    // decides whether black is among its colours.
    if (label == 0xF9) {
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

// ---- The frames' blocks ----------------------------------------------------------------

// The blocks up to the next image: its descriptor, its table and its minimum code size
// into frame and the frame map. 1 when an image follows, 0 when the stream ends there
// (the trailer, a byte that starts no block, or the end of the file).
int16_t ReadFrameBlocks(GifFrame* frame) {
    GifAnimation& a = gifAnimation;
    for (;;) {
        GifBlock block;
        ReadGifBlock(&block);
        if (block.kind == GifBlockExtension) {
            if (block.label < 0 || ReadExtension(block.label, false) == 0) return 0;
            continue;
        }
        if (block.kind != GifBlockImage) return 0;
        *frame = a.pending;
        a.pending = GifFrame{};
        frame->left = static_cast<uint16_t>(block.left);
        frame->top = static_cast<uint16_t>(block.top);
        frame->width = static_cast<uint16_t>(block.width);
        frame->height = static_cast<uint16_t>(block.height);
        int16_t packed = block.packed;
        if (packed < 0) return 0;
        a.interlaced = static_cast<uint16_t>(packed & 0x40);
        if (packed & 0x80) {
            uint16_t count = ReadTableColours(static_cast<int16_t>((packed & 7) + 1));
            memset(a.frameColours, 0, sizeof a.frameColours);
            memcpy(a.frameColours, tableColours, 3u * count);
            if (!a.countingPixels) BuildFrameMap(count, a.frameMap);
        } else {
            memcpy(a.frameColours, a.globalColours, sizeof a.frameColours);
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
    if (a.countingPixels) BeginFramePixels(f);
    else if (f.disposal == 3) SaveRectangle(f);
    else DropSaved();
    if (a.diffusing && !a.countingPixels) BeginColourMapping(static_cast<int16_t>(f.width), 1);
    g.endFlag = 0;
    g.dataEnded = 0;
    g.bitsExhausted = 0;
    g.subBlockLeft = 0;
    g.damaged = 0;
    g.pass = 0;
    g.tableRoots = 0;
    // A frame without a transparent colour is decoded straight to display indices.
    g.rootMap = f.transparent < 0 && !a.countingPixels && !a.diffusing ? a.frameMap : nullptr;
    g.interlaced = a.interlaced;
    g.minimumCodeSize = a.minimumCodeSize;
    g.descriptorAccepted = 1;
    a.rows = GifRows{static_cast<uint16_t>(f.usable ? f.width : 0), static_cast<int16_t>(f.usable ? f.height : 0), 0};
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
    bool cut = f.usable && static_cast<int32_t>(a.rows.row) < a.rows.height;
    if (!cut && !g.damaged && f.usable) return;
    if (a.loopsDone != 0 || a.countingPixels) return;
    unsigned long number = a.frame + 1ul;
    if (!f.usable && !g.damaged)
        NoteLoadReason("GIF frame %lu of %lu is %u x %u pixels, which this viewer cannot decode; it is skipped", number,
                       static_cast<unsigned long>(a.frameCount), f.width, f.height);
    else if (!f.usable)
        NoteLoadReason("GIF frame %lu of %lu damaged: a minimum code size of %u (at most 11); it is skipped", number,
                       static_cast<unsigned long>(a.frameCount), a.minimumCodeSize);
    else
        NoteLoadReason("GIF frame %lu of %lu %s after row %u of %u; the rest of it is not drawn", number,
                       static_cast<unsigned long>(a.frameCount), g.damaged ? "damaged" : "cut short", static_cast<unsigned>(a.rows.row), f.height);
    a.reportWaiting = 1;
}

}  // namespace

uint32_t CountGifImages(int16_t packed) {
    GifAnimation& a = gifAnimation;
    uint32_t start = ImageReaderOffset();
    int16_t screenBits = static_cast<int16_t>((packed & 7) + 1);
    ClearColourUnion();
    const uint8_t black[3] = {0, 0, 0};
    AddColour(black);
    uint32_t count = 0;
    int16_t deepest = screenBits;
    if (packed & 0x80) {
        uint16_t entries = ReadTableColours(screenBits);
        for (uint16_t i = 0; i < entries; ++i) AddColour(tableColours + 3 * i);
    }
    a.firstBlock = ImageReaderOffset();
    for (;;) {
        GifBlock block;
        ReadGifBlock(&block);
        if (block.kind == GifBlockExtension) {
            if (block.label < 0 || ReadExtension(block.label, true) == 0) break;
            continue;
        }
        if (block.kind != GifBlockImage) break;
        int16_t imagePacked = block.packed;
        if (imagePacked < 0) break;
        if (count == 0) {
            a.firstLeft = static_cast<uint16_t>(block.left);
            a.firstTop = static_cast<uint16_t>(block.top);
            a.firstRight = static_cast<uint16_t>(block.left + block.width);
            a.firstBottom = static_cast<uint16_t>(block.top + block.height);
            a.firstTransparent = a.pending.transparent;
            // Without a table of its own the first image takes the global one.
            a.firstEntries = (packed & 0x80) ? static_cast<uint16_t>(1u << screenBits) : 0;
            memcpy(a.firstColours, tableColours, 3u * a.firstEntries);
        }
        a.pending = GifFrame{};
        if (imagePacked & 0x80) {
            int16_t bits = static_cast<int16_t>((imagePacked & 7) + 1);
            if (bits > deepest) deepest = bits;
            uint16_t entries = ReadTableColours(bits);
            for (uint16_t i = 0; i < entries; ++i) AddColour(tableColours + 3 * i);
            if (count == 0) {
                a.firstEntries = entries;
                memcpy(a.firstColours, tableColours, 3u * entries);
            }
        }
        if (count == 0xFFFFFFFFu) a.countFull = 1;
        else count++;
        if (ReadImageByte() < 0 || SkipSubBlocksFrom(0) == 0) break;   // minimum code size, data
    }
    a.pending = GifFrame{};
    SeekImageReader(start);
    if (count > 1) imageInfo.bitsPerPixel = deepest;
    return count;
}

namespace {

// The next frame from the reader's place decoded to its indices and counted; 1, or 0
// when no frame follows.
int16_t CountFramePixels() {
    GifAnimation& a = gifAnimation;
    GifState& g = gifState;
    GifFrame frame;
    if (ReadFrameBlocks(&frame) == 0) return 0;
    a.current = frame;
    BeginFrame(frame);
    while (g.endFlag == 0)
        if (DecodeGifCodes(&a.rows, g.minimumCodeSize, 0, 0xFFFF) == 0) break;
    EndFramePixels(frame);
    return 1;
}

// The counts into the colour choice; the distinct colours.
uint32_t FinishFrameCount() {
    BeginColourChoice();
    uint32_t distinct = FinishPixelCount();
    ReleaseGifFrameBuffer();
    return distinct;
}

}  // namespace

uint32_t CountGifFramePixels() {
    GifAnimation& a = gifAnimation;
    uint32_t start = ImageReaderOffset();
    a.countingPixels = 1;
    BeginPixelCount();
    SeekImageReader(a.firstBlock);
    uint16_t key = 0;
    // A waiting ESC ends the count; the load driver then stops the load as it finds it.
    while (!(KeyPeek(&key) && KeyFindEsc()) && CountFramePixels()) {
    }
    uint32_t distinct = FinishFrameCount();
    a.current = GifFrame{};
    a.pending = GifFrame{};
    a.countingPixels = 0;
    gifState.endFlag = 0;
    SeekImageReader(start);
    return distinct;
}

int16_t CountGifColoursStep() {
    GifAnimation& a = gifAnimation;
    if (!a.choosing) return 0;
    if (a.countAt == 0) {   // the first step
        BeginPixelCount();
        a.countAt = a.firstBlock;
    }
    // The frame on the screen and the place the next one is read from stay as they are.
    uint32_t playAt = ImageReaderOffset();
    GifFrame shown = a.current;
    GifFrame pending = a.pending;
    uint16_t ended = gifState.endFlag;
    a.countingPixels = 1;
    SeekImageReader(a.countAt);
    int16_t counted = CountFramePixels();
    a.countAt = ImageReaderOffset();
    a.countingPixels = 0;
    a.current = shown;
    a.pending = pending;
    gifState.endFlag = ended;
    SeekImageReader(playAt);
    if (counted) return 1;
    if (SwitchToChosenColours(FinishFrameCount()) == 0) a.finished = 1;
    return 0;
}

LoadStatus ReadGifAnimationHeader() {
    GifAnimation& a = gifAnimation;
    if (imageInfo.width == 0 || imageInfo.height == 0) {
        HoldFirstGifFrame(&imageInfo.width, &imageInfo.height, a.firstRight, a.firstBottom);
        imageInfo.modeWidth = imageInfo.width;
        imageInfo.modeHeight = imageInfo.height;
    }
    a.screenWidth = static_cast<uint16_t>(imageInfo.width);
    a.screenHeight = static_cast<uint16_t>(imageInfo.height);
    imageInfo.frameCount = a.frameCount;
    imageInfo.fileRowBytes = a.screenWidth;
    if (GifSizeSuits("animation", imageInfo.width, imageInfo.height) == 0) return LoadContinue;
    if (a.countFull)
        NoteLoadReason("a GIF of more than %lu frames: the frames past that are played but not counted",
                       static_cast<unsigned long>(a.frameCount));
    return LoadContinue;
}

LoadStatus ShowGifAnimationColours() {
    GifAnimation& a = gifAnimation;
    const GifState& g = gifState;
    if (imageInfo.width < 1 || imageInfo.width > GifMaxWidth || imageInfo.height < 1) return LoadContinue;   // refused
    uint16_t count = static_cast<uint16_t>(1u << ((g.screenPacked & 7) + 1));
    memset(a.globalColours, 0, sizeof a.globalColours);
    if (g.screenPacked & 0x80)
        for (uint16_t i = 0; i < 3 * count; ++i) a.globalColours[i] = i < g.globalTable.held ? g.globalTable.bytes[i] : 0xFF;
    SetUpColours();
    MapGlobalColours();
    // The view's own read window (the image file keeps its buffer for the frames) comes
    // before the store, which goes to the work file when what is left cannot hold it.
    a.viewWindow = static_cast<uint8_t*>(FarMalloc(ReadBufferSize));
    if (a.viewWindow == nullptr) {
        NoteLoadReason("not enough memory for the animation's read buffer (%u KB)", (ReadBufferSize + 1023u) / 1024u);
        return LoadNoMemory;
    }
    return LoadContinue;
}

LoadStatus StartGifFrames() {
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

void ShowGifFrameProgress() {
    const GifAnimation& a = gifAnimation;
    uint32_t reached = static_cast<uint32_t>(a.current.top) + a.rows.row;
    imageInfo.currentRow = static_cast<uint16_t>(reached < a.screenHeight ? reached : a.screenHeight);
}

void FinishFirstGifFrame() {
    GifAnimation& a = gifAnimation;
    NoteFrameEnding();
    a.reportWaiting = 0;   // the load's own report says it
    a.loading = 0;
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
    // Colours still being chosen are chosen now, before the next frame is drawn.
    while (CountGifColoursStep()) {
    }
    if (a.finished) return 0;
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
            if (a.frame < a.frameCount - 1) a.frame++;   // past the count kept, the last number stays
        }
        a.current = next;
        BeginFrame(a.current);
        while (ok && gifState.endFlag == 0) {
            if (DecodeGifCodes(&a.rows, gifState.minimumCodeSize, 0, 0xFFFF) == 0) ok = 0;
        }
        NoteFrameEnding();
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
