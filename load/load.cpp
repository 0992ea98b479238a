// The load driver: the probes, the opening work every format shares (the image file,
// the video mode, the colours, the store), the batches and the end of a load.
#include "load/load.h"

#include <cstdio>
#include <cstring>

#include "decode/decoder.h"
#include "image/colour.h"
#include "image/image_file.h"
#include "image/palette_choice.h"
#include "image/row_store.h"
#include "image/true_colour.h"
#include "image/video_mode.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "view/view_state.h"

uint16_t loadBatchRows = 25;
uint32_t loadsStarted = 0;

namespace {

constexpr uint16_t ScrollStep = 25;
constexpr int16_t KeyEsc = 27;
char progressLine[144];
// The image file is open, its header read, the mode set and the store sized.
uint16_t imageOpened = 0;

}  // namespace

void ReleaseLoad() {
    // What a format holds of its own (an animation's handles on the image and the work
    // file) first.
    for (const ImageDecoder* d = imageDecoders; d->format != FormatNone; ++d) d->release();
    if (rowStore.memoryBlock != nullptr) {
        DosFreeMemory(rowStore.memoryBlock);
        rowStore.memoryBlock = nullptr;
    }
    if (rowStore.readBuffer != nullptr) {
        FarFree(rowStore.readBuffer);
        rowStore.readBuffer = nullptr;
    }
    ReleaseImageFile();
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
    for (const ImageDecoder* d = imageDecoders; d->format != FormatNone; ++d) d->reset();
    imageOpened = 0;
    loadBatchRows = ScrollStep;
    ++loadsStarted;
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
        NoteLoadReason("a PCX of %u planes of %u bits per pixel, which this viewer cannot show", header[65],
                       header[3]);
    else NoteLoadReason("not a " IMAGE_FORMAT_NAMES " image");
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
    FindDecoder(imageInfo.format)->rewind();
    return LoadContinue;
}

// The opening work of a load, the same for every format: the image file opened, its
// header read, the video mode chosen for it, its colours shown and the store sized.
// LoadContinue, or the status that ends the load.
int16_t OpenImage(const ImageDecoder* decoder) {
    // Memory short for the load's buffers is the same lack as for the rows: 101 in every
    // format, like every other failure to find memory.
    int16_t opened = OpenImageFile();
    if (opened != LoadContinue) {
        imageFile.handle = 0;
        return opened == LoadNoMemory ? LoadNoMemory : LoadCannotOpen;
    }
    int16_t status = decoder->readHeader();
    if (status != LoadContinue) return status;
    if (imageInfo.fileBits == 0) imageInfo.fileBits = imageInfo.bitsPerPixel;
    if (ChooseVideoMode() == 0) return LoadNoVideoMode;
    status = decoder->showColours();
    // A file without an image (a GIF of no image descriptor) stores nothing.
    if (status != LoadContinue || imageInfo.frameCount == 0) return status;
    // The store divides by the row length: the format has noted why such a size is
    // refused (and shown no colours for it where it would not).
    if (imageInfo.width < 1 || imageInfo.width > MaxImageWidth || imageInfo.height < 1) return LoadBadFile;
    imageInfo.rowLength = static_cast<uint16_t>(imageInfo.width);
    if (AllocateRowStore() != LoadContinue) return decoder->storeRefused;
    decoder->rewind();
    return LoadContinue;
}

// 1 when the decoder's probe takes the file at path.
int16_t ProbeFile(const ImageDecoder* decoder, const char* path) {
    uint8_t bytes[128];
    return decoder->starts(bytes, ReadFileStart(path, bytes, decoder->probeBytes)) ? 1 : 0;
}

int16_t ProbeFormat(uint16_t format) {
    const ImageDecoder* decoder = FindDecoder(format);
    if (ProbeFile(decoder, loadImagePath) == 0) return 0;
    imageInfo.format = format;
    return 1;
}

}  // namespace

int16_t ProbeGif() { return ProbeFormat(FormatGif); }
int16_t ProbeBmp() { return ProbeFormat(FormatBmp); }
int16_t ProbePcx() { return ProbeFormat(FormatPcx); }

int16_t DetectFormat(const char* path) {
    for (const ImageDecoder* d = imageDecoders; d->format != FormatNone; ++d) {
        if (ProbeFile(d, path) != 0) {
            imageInfo.format = d->format;
            return 1;
        }
    }
    return 0;
}

LoadStatus DecodeNextBatch() {
    const ImageDecoder* decoder = FindDecoder(imageInfo.format);
    if (decoder == nullptr) return LoadFailed;
    int16_t result = LoadContinue;
    if (imageOpened == 0) {
        imageOpened = 1;
        result = OpenImage(decoder);
    }
    if (result == LoadContinue) result = decoder->decodeRows(loadBatchRows);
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

LoadStatus LoadImage(int16_t mode, int16_t forced) {
    ReleaseLoad();
    ResetLoadState();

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

    if (FlushRowBatch() == 0) status = LoadFailed;

    ClearUndeliveredRows();

    // A store that was never sized (a GIF without an image descriptor) holds no rows:
    // the view gets an empty picture and reads nothing.
    bool sized = rowStore.storeSize != 0;
    TakeLoadedImage(sized ? imageInfo.width : 0, sized ? imageInfo.height : 0);
    rowStore.bytesHeld = 0;
    rowStore.windowStart = 0;
    // The image file's buffer becomes the view's read window, unless the file stays
    // open for an animation's frames, which has given the view a window of its own.
    if (!imageFile.kept) {
        CloseImageFile();
        rowStore.readBuffer = imageFile.buffer;
        imageFile.buffer = nullptr;
    }
    UseWideReadWindow();

    uint16_t handle = 0;
    if (DosOpenFile(loadWorkPath, DosAccessRead, &handle) != 0) {
        handle = 0;
        status = LoadCannotOpen;
        NoteLoadReason("cannot open the work file again for reading: %s", DosExtendedErrorText());
    }
    rowStore.fileHandle = handle;
    // A paletted image whose colours D chose has its stored rows mapped now.
    if (status == LoadDone || status == LoadFailed) ChooseStoredColours();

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
    bool recognised = false;
    for (const ImageDecoder* d = imageDecoders; d->format != FormatNone; ++d) recognised = recognised || d->starts(start, count);
    if (!recognised) {
        if (sayWhy) NoteUnrecognisedImage(path);
        return 0;
    }
    // A stream whose length is not known yet is not refused for its length.
    if (length < count) length = 0xFFFFFFFFu;
    static char kept[sizeof loadReason];
    if (!sayWhy) memcpy(kept, loadReason, sizeof kept);
    const ImageDecoder* decoder = imageDecoders;
    while (!decoder->starts(start, count)) ++decoder;
    int16_t result = decoder->checkFile(path, start, count, length);
    if (!sayWhy) memcpy(loadReason, kept, sizeof kept);
    return result == LoadContinue ? 1 : 0;
}
