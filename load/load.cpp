#include "load/load.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "decode/bmp.h"
#include "decode/gif.h"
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
    if (loadWorkPath != nullptr && loadWorkPath[0] != 0) DosDeleteFile(loadWorkPath);
}

void ResetLoadState() {
    imageInfo = ImageInfo{};
    loadReason[0] = 0;
    ResetRowStore();
    memset(rowBuffer, 0, sizeof rowBuffer);
    memset(scratchBuffer, 0, sizeof scratchBuffer);
    ResetGifState();
    ResetBmpState();
    ResetPcxState();
    ResetTrueColour();
    ResetDisplayGeometry();
    ResetViewState();
}

namespace {

// Opens the image, reads up to count bytes from its start and closes it; the number read.
uint16_t ReadFileStart(const char* path, uint8_t* bytes, uint16_t count) {
    uint16_t handle = 0;
    if (DosOpenFile(path, DosAccessRead, &handle) != 0) return 0;
    uint16_t done = 0;
    if (DosReadFile(handle, bytes, count, &done) != 0) done = 0;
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

void ShowProgressLine(bool first) {
    if (first && displayInfo.bitsPerPixel >= 4 && imageInfo.bitsPerPixel >= 4) {
        _remappalette(0, 0x000000L);
        _remappalette(1, 0x3F3F3FL);
        _settextcolor(1);
    }
    _settextposition(0, 0);
    snprintf(progressLine, sizeof progressLine, "Loading line # %d of %d",
             static_cast<int16_t>(imageInfo.currentRow), imageInfo.height);
    _outtext(progressLine);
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
    return onePlane || severalPlanes;
}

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
    uint16_t key = 0;
    if (loadOffScreen && KeyPeek(&key)) return LoadAborted;   // the key is the user's
    if (KeyPeek(&key) && (key & 0xFF) == KeyEsc) {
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
    while ((status = DecodeNextBatch()) == LoadContinue) {
        if (!loadOffScreen && static_cast<int16_t>(imageInfo.currentRow) > displayInfo.screenHeight) {
            ShowProgressLine(!progressShown);
            progressShown = true;
        }
    }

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

// One read of the file's first 128 bytes serves the three tests, which take the file
// exactly when the probes would: a folder of thousands of files is checked in one open
// a file, not three.
int16_t RecogniseImage(const char* path, int16_t sayWhy) {
    uint8_t start[128];
    uint16_t count = ReadFileStart(path, start, sizeof start);
    int16_t recognised = StartsGif(start, count) || StartsBmp(start, count) || StartsPcx(start, count);
    if (!recognised && sayWhy) NoteUnrecognisedImage(path);
    return recognised;
}
