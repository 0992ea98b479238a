// The one reader of the image file: its window in the read buffer.
#include "image/image_file.h"

#include <cstring>

#include "image/image.h"
#include "image/row_store.h"
#include "platform/dos.h"

// Serves byte, word, skip and positioned reads of one open file from a single window, with the
// state in imageFile. When the window runs out, NextImageWindow reads on from the DOS file
// position, which has to stand at windowStart + held by then. OpenImageFile allocates the buffer
// before anything is read, and ReleaseImageFile frees it. Lending swaps the whole structure, so
// the same read functions serve another file until ReturnImageReader swaps it back.
ImageFile imageFile;

namespace {

// While the reader is lent: the image's own reader, and the lent reader's file and
// window.
ImageFile setAsideReader;
// Non-null only while the reader is lent; with a handle of 0 it tells NextImageWindow to open this
// file.
const char* lentPath = nullptr;
bool lentFileEnded = false;
uint8_t lentWindow[ReadWindowSize];

uint16_t SeekTo(uint16_t handle, int32_t offset, uint8_t origin) {
    uint32_t position = 0;
    return DosSeekFile(handle, offset, origin, &position);
}

// Moves only the bookkeeping, not the DOS file position. Callers that then fill the window set
// held afterwards, since it is zeroed here.
void EmptyWindow(uint32_t start) {
    imageFile.windowStart = start;
    imageFile.held = 0;
    imageFile.position = 0;
    imageFile.cursor = imageFile.buffer;
}

}  // namespace

LoadStatus OpenImageFile() {
    int16_t result = LoadContinue;
    rowStore.batchBuffer = static_cast<uint8_t*>(FarMalloc(BatchBufferSize));
    if (rowStore.batchBuffer == nullptr) result = LoadNoMemory;
    imageFile.buffer = static_cast<uint8_t*>(FarMalloc(ReadBufferSize));
    if (imageFile.buffer == nullptr) result = LoadNoMemory;
    if (result == LoadNoMemory) {
        // Adding 1023 rounds the need up to whole KB; dividing by 64 counts the free block in
        // 16-byte paragraphs.
        NoteLoadReason("not enough memory for the load's buffers (%u KB needed, %u KB of DOS memory free)",
                       (BatchBufferSize + ReadBufferSize + 1023u) / 1024u,
                       static_cast<unsigned>(DosLargestFreeBlock() / 64u));
        // Without only the batch buffer the function goes on: the file length is still recorded,
        // and the handle is closed before returning.
        if (imageFile.buffer == nullptr) return LoadNoMemory;
    }
    EmptyWindow(0);

    uint16_t handle = 0;
    uint16_t error = DosOpenFile(loadImagePath, DosAccessRead, &handle);
    if (error != 0) {
        NoteFileFailure("the file cannot be opened again", error);
        result = LoadCannotOpen;
        handle = 0;
    }
    imageFile.handle = handle;
    if (handle != 0) {
        uint32_t length = 0;
        DosSeekFile(handle, 0, DosSeekEnd, &length);
        // Measuring the length left the file position at the end; the first window has to be read
        // from byte 0.
        SeekTo(handle, 0, DosSeekStart);
        imageInfo.fileLength = length;
        if (length == 0) {
            DosCloseFile(handle);
            imageFile.handle = 0;
            result = LoadEmptyFile;
            NoteLoadReason("the file became empty after it was recognised");
        }
    }
    if (result != LoadContinue && imageFile.handle != 0) {
        DosCloseFile(imageFile.handle);
        imageFile.handle = 0;
    }
    return result;
}

void CloseImageFile() {
    if (imageFile.handle != 0) DosCloseFile(imageFile.handle);
    imageFile.handle = 0;
}

void ReleaseImageFile() {
    CloseImageFile();
    if (imageFile.buffer != nullptr) FarFree(imageFile.buffer);
    imageFile = ImageFile{};
}

uint16_t NextImageWindow() {
    ImageFile& f = imageFile;
    // With held 0 the start stays put, so repeated reads at the end of the file do not move the
    // offset.
    f.windowStart += f.held;
    f.position = 0;
    uint16_t done = 0;
    if (f.handle == 0 && lentPath != nullptr) {
        // The lent reader's file, opened when its first bytes have been read; one that
        // cannot be opened or put there ends here.
        uint16_t handle = 0;
        if (!lentFileEnded && DosOpenFile(lentPath, DosAccessRead, &handle) != 0) handle = 0;
        // A newly opened file stands at byte 0. With 18 bytes lent, windowStart is now 18, and
        // reading goes on from there.
        if (handle != 0 && SeekTo(handle, static_cast<int32_t>(f.windowStart), DosSeekStart) != 0) {
            DosCloseFile(handle);
            handle = 0;
        }
        f.handle = handle;
        if (handle == 0) {
            // Keeps later reads from trying to open the file again.
            lentFileEnded = true;
            f.held = 0;
            f.cursor = f.buffer;
            return 0;
        }
    }
    if (DosReadFile(f.handle, f.buffer, ReadWindowSize, &done) != 0) done = 0;   // a failed read ends the file
    f.held = done;
    f.cursor = f.buffer;
    return done;
}

int16_t RefillImageWindow() {
    ImageFile& f = imageFile;
    if (f.position >= f.held) NextImageWindow();
    if (f.held == 0) return -1;
    ++f.position;
    return *f.cursor++;
}

int16_t ReadImageWord() {
    // Two statements fix the order of the reads: bytes 0x34, 0x12 give 0x1234. Past the end both
    // are -1 and the word is -1.
    int16_t low = ReadImageByte();
    int16_t high = ReadImageByte();
    return static_cast<int16_t>(((high & 0xFF) << 8) | (low & 0xFFFF));
}

// The byte is consumed even when it differs.
int16_t ExpectImageByte(int16_t value) { return ReadImageByte() == value ? 1 : 0; }

int16_t SkipImageBytes(uint16_t count) {
    ImageFile& f = imageFile;
    while (count > 0) {
        if (f.position < f.held) {   // drop what the window holds at once
            uint16_t held = static_cast<uint16_t>(f.held - f.position);
            uint16_t take = held < count ? held : count;
            f.position = static_cast<uint16_t>(f.position + take);
            f.cursor += take;
            count = static_cast<uint16_t>(count - take);
        } else if (ReadImageByte() < 0) {
            return 0;
        } else {
            // ReadImageByte refilled the window and took one byte. Skipping 5 with 3 held drops 3,
            // reads 1 here, then drops the last from the new window.
            --count;
        }
    }
    return 1;
}

uint32_t ImageReaderOffset() { return imageFile.windowStart + imageFile.position; }

void SeekImageReader(uint32_t offset) {
    ImageFile& f = imageFile;
    // The end is included: with start 1000 and 512 held, offset 1512 sets position to held, and
    // the next read refills.
    if (offset >= f.windowStart && offset <= f.windowStart + f.held) {
        f.position = static_cast<uint16_t>(offset - f.windowStart);
        f.cursor = f.buffer + f.position;
        return;
    }
    uint32_t position = 0;
    DosSeekFile(f.handle, static_cast<int32_t>(offset), DosSeekStart, &position);
    EmptyWindow(offset);
}

uint16_t ReadImageAt(uint32_t offset, uint8_t* target, uint16_t count) {
    // The window's bytes are about to be overwritten, so it is emptied even if the seek then
    // fails.
    if (target >= imageFile.buffer && target < imageFile.buffer + ReadBufferSize) EmptyWindow(0);
    if (SeekTo(imageFile.handle, static_cast<int32_t>(offset), DosSeekStart) != 0) return 0;
    uint16_t done = 0;
    if (DosReadFile(imageFile.handle, target, count, &done) != 0) return 0;
    return done;
}

uint16_t FillImageWindow(uint32_t start, uint16_t count) {
    uint16_t done = ReadImageAt(start, imageFile.buffer, count);
    // Comes after the read, which reset the start to 0. A failed read leaves an empty window at
    // start.
    EmptyWindow(start);
    imageFile.held = done;
    return done;
}

// Only one loan at a time, as there is one place to set a reader aside. The path is kept as a
// pointer and must stay valid until the return. ReleaseImageFile must not run meanwhile: it would
// pass the static lentWindow to FarFree.
void LendImageReader(const char* path, const uint8_t* bytes, uint16_t count) {
    setAsideReader = imageFile;
    imageFile = ImageFile{};
    imageFile.buffer = lentWindow;
    if (count > ReadWindowSize) count = ReadWindowSize;
    memcpy(lentWindow, bytes, count);
    EmptyWindow(0);
    imageFile.held = count;
    lentPath = path;
    lentFileEnded = false;
}

void ReturnImageReader() {
    // Closes the lent file's handle, so it has to come before the image's own reader is restored.
    CloseImageFile();
    imageFile = setAsideReader;
    setAsideReader = ImageFile{};
    lentPath = nullptr;
}
