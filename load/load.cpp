#include "load/load.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "decode/bmp.h"
#include "decode/gif.h"
#include "decode/gif_animation.h"
#include "decode/pcx.h"
#include "load/colour.h"
#include "load/row_store.h"
#include "load/true_colour.h"
#include "load/video_mode.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "shell/viewer.h"
#include "view/view_state.h"

ImageInfo imageInfo;
PaletteEntry palette[256];
int32_t remapTable[16];
uint16_t decoderFirstCall = 0;
const char* loadImagePath = imagePath;
const char* loadWorkPath = workFilePath;
const char* loadWorkPathProblem = "no free name for it";

static_assert(sizeof(PaletteEntry) == 3, "the DAC block load reads the palette as packed bytes");

namespace {

constexpr uint16_t ScrollStep = 25;
constexpr int16_t KeyEsc = 27;
char progressLine[144];

}  // namespace

const char* LoadStatusName(int16_t status) {
    switch (status) {
        case LoadContinue: return "LoadContinue";
        case LoadDone: return "LoadDone";
        case LoadFailed: return "LoadFailed";
        case LoadBadFile: return "LoadBadFile";
        case LoadNoMemory: return "LoadNoMemory";
        case LoadCannotOpen: return "LoadCannotOpen";
        case LoadEmptyFile: return "LoadEmptyFile";
        case LoadNoVideoMode: return "LoadNoVideoMode";
        case LoadAborted: return "LoadAborted";
        default: return "LoadStatus?";
    }
}

const char* LoadStatusText(int16_t status) {
    switch (status) {
        case LoadFailed: return "the image cannot be decoded or stored";
        case LoadBadFile: return "not a GIF, BMP or PCX image this viewer can show";
        case LoadNoMemory: return "not enough memory";
        case LoadCannotOpen: return "the file cannot be opened or read";
        case LoadEmptyFile: return "the file is empty";
        case LoadNoVideoMode: return "no video mode of this adapter can show the image";
        case LoadAborted: return "loading cancelled";
        default: return "unknown failure";
    }
}

char loadReason[LoadReasonQuotedMax + 512];

void NoteLoadReason(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(loadReason, sizeof loadReason, format, arguments);
    va_end(arguments);
}

void NoteFileFailure(const char* what, uint16_t dosError) {
    const char* host = DosExtendedErrorText();
    const char* gap = what[0] ? ": " : "";
    // "Access denied" is the host's refusal, or the DOS layer's own for what is no file
    // it can read (a stream it refused, a directory, a terminal): its words say more.
    bool refused = host[0] == 0 || strcmp(host, strerror(EACCES)) == 0 || strcmp(host, strerror(EPERM)) == 0;
    const char* cause = dosError == 2                ? "no such file"
                        : dosError == 3              ? "no such file or directory"
                        : dosError == 5 && refused   ? "permission denied"
                        : host[0]                    ? host
                                                     : "cannot be opened or read";
    NoteLoadReason("%s%s%s", what, gap, cause);
}

void ReleaseLoad() {
    ReleaseGifAnimation();   // its handles on the image and the work file first
    if (rowStore.memoryBlock != nullptr) {
        DosFreeMemory(rowStore.memoryBlock);
        rowStore.memoryBlock = nullptr;
    }
    if (rowStore.readBuffer != nullptr) {
        FarFree(rowStore.readBuffer);
        rowStore.readBuffer = nullptr;
    }
    if (rowStore.fileHandle != 0) {
        DosCloseFile(rowStore.fileHandle);
        rowStore.fileHandle = 0;
    }
    if (rowStore.batchBuffer != nullptr) {  // only a load cut off half-way leaves it
        FarFree(rowStore.batchBuffer);
        rowStore.batchBuffer = nullptr;
    }
    ReleaseRowBuffers();
    if (loadWorkPath != nullptr && loadWorkPath[0] != 0) DosDeleteFile(loadWorkPath);
}

void ResetLoadState() {
    imageInfo = ImageInfo{};
    loadReason[0] = 0;
    ResetRowStore();
    memset(rowBuffer, 0, rowBufferBytes);
    memset(scratchBuffer, 0, scratchBufferBytes);
    ResetGifState();
    ResetGifAnimation();
    ResetBmpState();
    ResetPcxState();
    ResetTrueColour();
    ResetDisplayGeometry();
    ResetViewState();
}

namespace {

// Opens the image, reads up to count bytes from its start and closes it; the number
// read. length, when given, receives the file's length.
uint16_t ReadFileStart(const char* path, uint8_t* bytes, uint16_t count, uint32_t* length = nullptr) {
    uint16_t handle = 0;
    if (DosOpenFile(path, DosAccessRead, &handle) != 0) return 0;
    uint16_t done = 0;
    // After a failed read the seek is left out, so that the read's error stays the one
    // the DOS layer last recorded.
    if (DosReadFile(handle, bytes, count, &done) != 0) {
        done = 0;
        if (length != nullptr) *length = 0;
    } else if (length != nullptr && DosSeekFile(handle, 0, DosSeekEnd, length) != 0) {
        *length = 0;
    }
    DosCloseFile(handle);
    return done;
}

uint8_t FoldLetter(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c; }

bool SameLettersFolded(const uint8_t* bytes, const char* text, int count) {
    for (int i = 0; i < count; ++i) {
        if (FoldLetter(bytes[i]) != FoldLetter(static_cast<uint8_t>(text[i]))) return false;
    }
    return true;
}

// Why no probe took the file: it cannot be opened, is a directory, is empty, cannot be
// read, or holds something else. The DOS error of opening it, 0 when it opened.
uint16_t NoteUnrecognisedImage(const char* path) {
    if (path[0] == 0) {
        NoteLoadReason("no such file (the name is too long)");
        return 0;
    }
    uint16_t attributes = 0;
    if (DosGetFileAttributes(path, &attributes) == 0 && (attributes & DosAttributeDirectory)) {
        NoteLoadReason("a directory, not an image file");
        return 0;
    }
    uint16_t handle = 0;
    uint16_t error = DosOpenFile(path, DosAccessRead, &handle);
    if (error != 0) {
        NoteFileFailure("", error);
        return error;
    }
    uint32_t length = 0;
    DosSeekFile(handle, 0, DosSeekEnd, &length);
    DosSeekFile(handle, 0, DosSeekStart, nullptr);
    uint8_t header[128] = {};
    uint16_t done = 0;
    error = DosReadFile(handle, header, sizeof header, &done);
    DosCloseFile(handle);
    if (length == 0) NoteLoadReason("an empty file (0 bytes)");
    else if (error != 0) NoteLoadReason("read error: %s", DosExtendedErrorText());
    else if (SameLettersFolded(header, "GIF8", 4))
        NoteLoadReason("too short for a GIF (%u bytes)", static_cast<unsigned>(length));
    else if (header[0] == 0x0A && done < 128)
        NoteLoadReason("too short for a PCX (%u bytes; its header alone has 128)", static_cast<unsigned>(length));
    else if (header[0] == 0x0A)
        NoteLoadReason("a PCX of %d planes of %d bits per pixel, which this viewer cannot show",
                       static_cast<int8_t>(header[65]), static_cast<int8_t>(header[3]));
    else NoteLoadReason("not a GIF, BMP or PCX image");
    return 0;
}

// The top line while rows run past the bottom of the screen: "Loading line # ..." as the
// rows are stored, "Choosing colours ..." while a true-colour image's first pass counts.
void ShowProgressLine(bool first) {
    if (first && displayInfo.bitsPerPixel >= 4 && imageInfo.bitsPerPixel >= 4) {
        _remappalette(0, 0x000000L);
        _remappalette(1, 0x3F3F3FL);
        _settextcolor(1);
    }
    _settextposition(0, 0);
    snprintf(progressLine, sizeof progressLine,
             trueColourPass == 1 ? "Choosing colours, line # %d of %d" : "Loading line # %d of %d",
             static_cast<int16_t>(imageInfo.currentRow), imageInfo.height);
    _outtext(progressLine);
}

// A true-colour image whose first pass has ended: the colours are chosen and the decoder
// goes back to the first row for the second. A pass that ended on damaged data still
// counted the rows it gave, and the second shows them. LoadContinue when the second
// pass starts, else the status stands.
int16_t StartSecondPass(int16_t status) {
    if (status != LoadDone && !(status == LoadFailed && imageInfo.currentRow > 0)) return status;
    BeginTrueColourMapping();
    switch (imageInfo.format) {
        case FormatBmp: RewindBmpDecoder(); break;
        case FormatPcx: RewindPcxDecoder(); break;
        default: imageInfo.currentRow = 0; break;
    }
    return LoadContinue;
}

}  // namespace

// The three format tests on the first bytes of a file, count of them read: what each
// probe accepts.
bool StartsGif(const uint8_t* bytes, uint16_t count) {
    return count >= 7 && (SameLettersFolded(bytes, "GIF87a", 6) || SameLettersFolded(bytes, "GIF89a", 6));
}

bool StartsBmp(const uint8_t* bytes, uint16_t count) { return count >= 2 && bytes[0] == 'B' && bytes[1] == 'M'; }

bool StartsPcx(const uint8_t* header, uint16_t count) {
    if (count < 128) return false;
    int8_t planes = static_cast<int8_t>(header[65]);
    int8_t bits = static_cast<int8_t>(header[3]);
    bool onePlane = planes == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8);
    bool severalPlanes = (planes == 2 || planes == 3 || planes == 4) && bits < 8;
    bool trueColour = (planes == 3 || planes == 4) && bits == 8;
    return onePlane || severalPlanes || trueColour;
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

// The sizes the GIF decoder checks, where the file holds them: a file of one image
// shows that image, whose size must suit; a file of more is an animation on its logical
// screen, whose size must suit (a frame of an unusable size is only skipped). The blocks
// are walked without decoding, up to the second image. 0, or 100 with the reason noted;
// 0 too where the file ends before its first image. A descriptor cut short reads its
// missing bytes as the decoder does, 0xFF.
int16_t CheckGifFile(const char* path, const uint8_t* bytes, uint16_t count) {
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

}  // namespace

int16_t ProbeGif() {
    uint8_t bytes[7];
    if (!StartsGif(bytes, ReadFileStart(loadImagePath, bytes, 7))) return 0;
    imageInfo.format = FormatGif;
    return 1;
}

int16_t ProbeBmp() {
    uint8_t bytes[2];
    if (!StartsBmp(bytes, ReadFileStart(loadImagePath, bytes, 2))) return 0;
    imageInfo.format = FormatBmp;
    return 1;
}

int16_t ProbePcx() {
    uint8_t header[128];
    if (!StartsPcx(header, ReadFileStart(loadImagePath, header, 128))) return 0;
    imageInfo.format = FormatPcx;
    return 1;
}

int16_t DetectFormat(const char* path) {
    loadImagePath = path;
    return ProbeGif() || ProbeBmp() || ProbePcx() ? 1 : 0;
}

uint16_t loadOffScreen = 0;

int16_t DecodeNextBatch() {
    int16_t result;
    switch (imageInfo.format) {
        case FormatGif: result = DecodeGifBatch(); break;
        case FormatBmp: result = DecodeBmpBatch(); break;
        case FormatPcx: result = DecodePcxBatch(); break;
        default: return LoadFailed;
    }
    // ESC stops the load wherever it waits in the buffer: the keys typed before it
    // would only have acted on the picture being thrown away.
    uint16_t key = 0;
    if (loadOffScreen && KeyPeek(&key)) return LoadAborted;   // the key is the user's
    if (KeyPeek(&key) && KeyFindEsc()) {
        KeyRead();
        return LoadAborted;
    }
    return result;
}

int16_t LoadImage(int16_t mode, int16_t forced) {
    ReleaseLoad();
    ResetLoadState();

    loadImagePath = imagePath;
    loadWorkPath = workFilePath;
    decoderFirstCall = 1;
    viewState.scrollStep = ScrollStep;
    colourMapBuilt = 0;
    displayInfo.forced = static_cast<uint16_t>(forced);
    displayInfo.currentMode = static_cast<uint16_t>(mode);

    if (DetectFormat(loadImagePath) == 0) {
        // A stream whose reading ESC stopped is a load cancelled, as ESC in the decoding is.
        if (NoteUnrecognisedImage(loadImagePath) == DosErrorStopped) {
            uint16_t key = 0;
            if (KeyPeek(&key) && (key & 0xFF) == KeyEsc) KeyRead();
            return LoadAborted;
        }
        return LoadBadFile;
    }

    static const uint8_t signature[StoreSignatureLength] = {'M', 'S', 'T', 'S', 'M'};
    if (AppendToFile(loadWorkPath, signature, StoreSignatureLength, OpenCreateWrite) != StoreSignatureLength) {
        if (loadWorkPath[0] == 0) {
            NoteLoadReason("cannot create the work file: %s", loadWorkPathProblem);
        } else {
            char quoted[LoadReasonQuotedMax];
            DosQuoteName(loadWorkPath, quoted, sizeof quoted);
            NoteLoadReason("cannot create the work file %s: %s", quoted, DosExtendedErrorText());
        }
        DosPrintf("\r\nError creating work file!!");
        return LoadFailed;
    }

    int16_t status;
    bool progressShown = false;
    for (;;) {
        status = DecodeNextBatch();
        // A true-colour image is read twice: the first pass counts its colours. The
        // second programs its own colours, so its first progress line sets black and
        // white again.
        if (status != LoadContinue && trueColourPass == 1) {
            status = StartSecondPass(status);
            progressShown = false;
        }
        if (status != LoadContinue) break;
        if (!loadOffScreen && static_cast<int16_t>(imageInfo.currentRow) > displayInfo.screenHeight) {
            ShowProgressLine(!progressShown);
            progressShown = true;
        }
    }

    if (RowBuffersRefused()) status = LoadNoMemory;

    if (rowStore.rowsInBatch != 0) {
        uint16_t bytes = static_cast<uint16_t>(imageInfo.rowLength * rowStore.rowsInBatch);
        uint16_t written = AppendToFile(loadWorkPath, rowStore.batchBuffer, bytes, OpenAppendWrite);
        if (written == 0 || written != bytes) {
            status = LoadFailed;
            NoteLoadReason("cannot write the work file: %s", DosExtendedErrorText());
        }
    }

    ClearUndeliveredRows();

    // A store that was never sized (a GIF without an image descriptor) holds no rows:
    // the view gets an empty picture and reads nothing.
    bool sized = rowStore.storeSize != 0;
    int16_t width = sized ? imageInfo.width : 0;
    int16_t height = sized ? imageInfo.height : 0;
    viewState.renderRow = static_cast<uint16_t>(height < displayInfo.screenHeight ? height : displayInfo.screenHeight);
    viewState.imageWidth = static_cast<uint16_t>(width);
    viewState.imageHeight = static_cast<uint16_t>(height);
    viewState.scaledWidth = width;
    viewState.scaledHeight = height;
    viewState.viewWidth = static_cast<uint16_t>(displayInfo.screenWidth);
    viewState.viewHeight = static_cast<uint16_t>(displayInfo.screenHeight);
    rowStore.bytesHeld = 0;
    rowStore.windowStart = 0;
    UseWideReadWindow();

    if (rowStore.fileHandle != 0) DosCloseFile(rowStore.fileHandle);
    uint16_t handle = 0;
    if (DosOpenFile(loadWorkPath, DosAccessRead, &handle) != 0) {
        handle = 0;
        status = LoadCannotOpen;
        NoteLoadReason("cannot open the work file again for reading: %s", DosExtendedErrorText());
    }
    rowStore.fileHandle = handle;

    if (rowStore.batchBuffer != nullptr) {
        FarFree(rowStore.batchBuffer);
        rowStore.batchBuffer = nullptr;
    }
    // The image's path is the work file's: from the creation on, the load reads its own
    // work file there, as DOS would read the file the creation emptied.
    if (status != LoadDone && status != LoadAborted && strcmp(loadImagePath, loadWorkPath) == 0)
        NoteLoadReason("the image has the work file's path, so the load read its own work file there (the file "
                       "itself is left as it is)");
    if (status == LoadNoVideoMode && loadReason[0] == 0)
        NoteLoadReason("no video mode of this adapter can show an image of %d bits per pixel", imageInfo.bitsPerPixel);
    return status;
}

// One read of the file's first bytes serves the three tests and the decoders' header
// checks, so a file taken is a file whose header the load accepts: a folder of
// thousands of files is checked in one open a file, not three. The checks change no
// load state; the reason they note stays only when asked for.
int16_t RecogniseImage(const char* path, int16_t sayWhy) {
    uint8_t start[1024];
    uint32_t length = 0;
    uint16_t count = ReadFileStart(path, start, sizeof start, &length);
    int16_t recognised = StartsGif(start, count) || StartsBmp(start, count) || StartsPcx(start, count);
    if (!recognised) {
        if (sayWhy) NoteUnrecognisedImage(path);
        return 0;
    }
    // A stream whose length is not known yet is not refused for its length.
    if (length < count) length = 0xFFFFFFFFu;
    static char kept[sizeof loadReason];
    if (!sayWhy) memcpy(kept, loadReason, sizeof kept);
    BmpHeader bmp;
    int16_t result = StartsGif(start, count)   ? CheckGifFile(path, start, count)
                     : StartsBmp(start, count) ? CheckBmpHeader(start, count, length, &bmp)
                                               : CheckPcxHeader(start, count);
    if (!sayWhy) memcpy(loadReason, kept, sizeof kept);
    return result == LoadContinue ? 1 : 0;
}
