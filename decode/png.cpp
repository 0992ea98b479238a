// PNG rows from libspng's progressive decoding: the library reads the file through the
// decoder's byte routine and takes its memory from DOS, so a picture too large for the
// machine ends with 101; rows are turned into colour indices or red, green, blue.
#include "decode/png.h"

#include <spng.h>

#include <cstring>

#include "decode/exif_orientation.h"
#include "decode/unpack.h"
#include "image/image.h"
#include "image/row_store.h"
#include "platform/dos.h"

PngState pngState;

namespace {

// libspng's memory, from DOS: each block carries its size in front, for realloc.
constexpr size_t SizePrefix = 16;

void* Allocate(size_t bytes) {
    if (bytes > UINT32_MAX - SizePrefix) return nullptr;
    uint8_t* block = static_cast<uint8_t*>(FarMalloc(static_cast<uint32_t>(bytes + SizePrefix)));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &bytes, sizeof bytes);
    return block + SizePrefix;
}

void Free(void* pointer) {
    if (pointer != nullptr) FarFree(static_cast<uint8_t*>(pointer) - SizePrefix);
}

void* Reallocate(void* pointer, size_t bytes) {
    if (pointer == nullptr) return Allocate(bytes);
    size_t held;
    std::memcpy(&held, static_cast<uint8_t*>(pointer) - SizePrefix, sizeof held);
    void* moved = Allocate(bytes);
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, pointer, held < bytes ? held : bytes);
    Free(pointer);
    return moved;
}

void* AllocateZeroed(size_t count, size_t size) {
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    void* block = Allocate(count * size);
    if (block != nullptr) std::memset(block, 0, count * size);
    return block;
}

spng_alloc DosAllocator = {Allocate, Reallocate, AllocateZeroed, Free};

// 1 once the byte routine gave fewer bytes than libspng asked for.
uint16_t streamEnded = 0;

// The last 8 bytes libspng read: once it has read the chunks before the image data, the
// length and type of the first image data chunk.
uint8_t lastEight[8];

void RememberLastEight(const uint8_t* bytes, uint32_t count) {
    if (count >= 8) {
        std::memcpy(lastEight, bytes + count - 8, 8);
    } else {
        std::memmove(lastEight, lastEight + count, 8 - count);
        std::memcpy(lastEight + 8 - count, bytes, count);
    }
}

int ReadStream(spng_ctx*, void*, void* target, size_t length) {
    uint8_t* bytes = static_cast<uint8_t*>(target);
    while (length > 0) {
        uint32_t ask = length > 0x40000000 ? 0x40000000 : static_cast<uint32_t>(length);
        uint32_t given = pngState.image.read(bytes, ask);
        if (given == 0) {
            streamEnded = 1;
            return SPNG_IO_EOF;
        }
        RememberLastEight(bytes, given);
        bytes += given;
        length -= given;
    }
    return 0;
}

spng_ctx* Context() { return static_cast<spng_ctx*>(pngState.context); }

// The colour over black: c x a / 255, rounded.
inline uint8_t OverBlack(uint32_t colour, uint32_t alpha) { return static_cast<uint8_t>((colour * alpha + 127) / 255); }

}  // namespace

void PutRgbaOverBlack(const uint8_t* source, uint8_t* target, int32_t width) {
    for (int32_t x = 0; x < width; ++x, source += 4, target += 3) {
        target[0] = OverBlack(source[0], source[3]);
        target[1] = OverBlack(source[1], source[3]);
        target[2] = OverBlack(source[2], source[3]);
    }
}

namespace {

int16_t RefuseHeader(int error) {
    if (error == SPNG_EMEM) {
        NoteLoadReason("not enough memory to read the PNG's header (%u KB of DOS memory free)",
                       static_cast<unsigned>(DosLargestFreeBlock() / 64));
        return LoadNoMemory;
    }
    if (streamEnded) NoteLoadReason("a PNG cut short in its header");
    else NoteLoadReason("not a PNG this viewer reads: %s", spng_strerror(error));
    return LoadBadFile;
}

// Notes why the stream failed, once; rows up to `row` were delivered (or, for an
// interlaced image, the passes before `pass`).
void NoteFailure(int error, uint32_t row, int pass) {
    pngState.image.failed = 1;
    char where[80];
    if (pass > 0) snprintf(where, sizeof where, "in interlace pass %d of 7", pass + 1);
    else snprintf(where, sizeof where, "after row %u of %d", static_cast<unsigned>(row), pngState.image.height);
    if (error == SPNG_EMEM) NoteLoadReason("PNG: not enough memory to go on %s", where);
    else if (streamEnded || error == SPNG_IO_EOF) NoteLoadReason("PNG cut short %s", where);
    else NoteLoadReason("PNG damaged %s: %s", where, spng_strerror(error));
}

void ReadPalette() {
    spng_plte plte{};
    if (spng_get_plte(Context(), &plte) != 0) return;
    spng_trns trns{};
    uint32_t alphas = spng_get_trns(Context(), &trns) == 0 ? trns.n_type3_entries : 0;
    pngState.entries = static_cast<uint16_t>(plte.n_entries > 256 ? 256 : plte.n_entries);
    for (uint16_t i = 0; i < pngState.entries; ++i) {
        uint32_t alpha = i < alphas ? trns.type3_alpha[i] : 255;
        pngState.colours[i][0] = OverBlack(plte.entries[i].red, alpha);
        pngState.colours[i][1] = OverBlack(plte.entries[i].green, alpha);
        pngState.colours[i][2] = OverBlack(plte.entries[i].blue, alpha);
    }
}

// One row as libspng gave it, into target: indices, or red, green, blue.
void ConvertRow(const uint8_t* source, uint8_t* target) {
    int32_t width = pngState.image.width;
    if (pngState.paletted) {
        // Packed rows spread to whole bytes: up to 7 pixels past the width, which the
        // row buffers have room for.
        uint32_t bytes = (static_cast<uint32_t>(width) * pngState.bitDepth + 7) / 8;
        switch (pngState.bitDepth) {
        case 1: UnpackBits(source, bytes, target); break;
        case 2: UnpackCrumbs(source, bytes, target); break;
        case 4: UnpackNibbles(source, bytes, target); break;
        default: std::memcpy(target, source, static_cast<size_t>(width)); break;
        }
        return;
    }
    if (!pngState.alpha) {
        std::memcpy(target, source, 3 * static_cast<size_t>(width));
        return;
    }
    PutRgbaOverBlack(source, target, width);
}

// After the last row: the rest of the file up to its end, so that damage in the last
// image data chunk or the chunks behind it is noted too.
void ReadToTheEnd() {
    int error = spng_decode_chunks(Context());
    if (error == 0) return;
    pngState.image.failed = 1;
    if (streamEnded || error == SPNG_IO_EOF) NoteLoadReason("PNG cut short after its last row");
    else NoteLoadReason("PNG damaged after its last row: %s", spng_strerror(error));
}

// Adam7's passes: the first column and the column step of each; a pass's pixels stand as
// blocks of PassBlockWidth x PassBlockHeight until the later passes fill them in.
const uint8_t PassFirstColumn[7] = {0, 4, 0, 2, 0, 1, 0};
const uint8_t PassColumnStep[7] = {8, 8, 4, 4, 2, 2, 1};
const uint8_t PassBlockWidth[7] = {8, 4, 4, 2, 2, 1, 1};
const uint8_t PassBlockHeight[7] = {8, 8, 4, 4, 2, 2, 1};

// Bits a pixel of the picture as libspng gives it.
uint16_t PictureBits() {
    return pngState.paletted ? pngState.bitDepth : static_cast<uint16_t>(8 * pngState.rowSize / pngState.image.width);
}

// A sample of a packed row (1, 2 or 4 bits, the first pixel in the high bits).
uint8_t PackedSample(const uint8_t* row, uint32_t x, uint16_t bits) {
    uint32_t bit = x * bits;
    return static_cast<uint8_t>(row[bit / 8] >> (8 - bits - bit % 8) & ((1u << bits) - 1));
}

void SetPackedSample(uint8_t* row, uint32_t x, uint16_t bits, uint8_t sample) {
    uint32_t bit = x * bits;
    uint16_t shift = static_cast<uint16_t>(8 - bits - bit % 8);
    uint8_t mask = static_cast<uint8_t>(((1u << bits) - 1) << shift);
    row[bit / 8] = static_cast<uint8_t>((row[bit / 8] & ~mask) | (sample << shift));
}

// libspng ORs the samples of a packed pass into the row: their places are cleared first,
// as they hold the blocks of the passes before.
void ClearPassSamples(uint8_t* row, int pass) {
    uint16_t bits = PictureBits();
    if (bits >= 8 || pass == 6) return;
    for (uint32_t x = PassFirstColumn[pass]; x < static_cast<uint32_t>(pngState.image.width); x += PassColumnStep[pass])
        SetPackedSample(row, x, bits, 0);
}

// The row of a pass just decoded: each pixel the passes so far gave spread over its
// block, across the row and into the rows below it, which no pass has reached yet. The
// picture thus always holds what the passes so far show, and the last pass leaves it
// exact.
void SpreadPassRow(uint32_t y, int pass) {
    uint8_t* row = pngState.picture + y * pngState.rowSize;
    uint32_t width = static_cast<uint32_t>(pngState.image.width);
    uint16_t block = PassBlockWidth[pass];
    uint16_t bits = PictureBits();
    for (uint32_t x = 0; block > 1 && x < width; ++x) {
        uint32_t from = x & ~static_cast<uint32_t>(block - 1);
        if (from == x) continue;
        if (bits < 8) SetPackedSample(row, x, bits, PackedSample(row, from, bits));
        else std::memcpy(row + x * (bits / 8), row + from * (bits / 8), bits / 8);
    }
    uint32_t end = y + PassBlockHeight[pass];
    if (end > static_cast<uint32_t>(pngState.image.height)) end = static_cast<uint32_t>(pngState.image.height);
    for (uint32_t below = y + 1; below < end; ++below)
        std::memcpy(pngState.picture + below * pngState.rowSize, row, pngState.rowSize);
}

}  // namespace

int16_t DecodePngPassRow(uint8_t* target, uint16_t* y, uint16_t* rows) {
    if (!pngState.interlaced || pngState.passesDone || pngState.picture == nullptr) return 0;
    if (pngState.image.failed) {
        pngState.passesDone = 1;
        return 0;
    }
    spng_row_info info{};
    int error = spng_get_row_info(Context(), &info);
    uint8_t* row = pngState.picture + static_cast<size_t>(info.row_num) * pngState.rowSize;
    if (error == 0) {
        ClearPassSamples(row, info.pass);
        error = spng_decode_row(Context(), row, pngState.rowSize);
    }
    if (error != 0 && error != SPNG_EOI) {
        NoteFailure(error, info.row_num, info.pass);
        pngState.passesDone = 1;
        return 0;
    }
    SpreadPassRow(info.row_num, info.pass);
    if (error == SPNG_EOI) {
        // The last row of the last pass.
        pngState.passesDone = 1;
        ReadToTheEnd();
    }
    ConvertRow(row, target);
    *y = static_cast<uint16_t>(info.row_num);
    uint32_t end = info.row_num + PassBlockHeight[info.pass];
    *rows = static_cast<uint16_t>((end < static_cast<uint32_t>(pngState.image.height) ? end : pngState.image.height) - info.row_num);
    return 1;
}

LoadStatus OpenPng(ReadBytesRoutine read) {
    ClosePng();
    pngState.image.read = read;
    streamEnded = 0;
    spng_ctx* context = spng_ctx_new2(&DosAllocator, 0);
    if (context == nullptr) return RefuseHeader(SPNG_EMEM);
    pngState.context = context;
    spng_set_png_stream(context, ReadStream, nullptr);
    // Chunks of other kinds are kept to 16 MB each; pictures are limited by memory alone.
    spng_set_chunk_limits(context, 16u << 20, 64u << 20);

    spng_ihdr ihdr{};
    int error = spng_get_ihdr(context, &ihdr);
    if (error != 0) return RefuseHeader(error);
    if (ihdr.width > static_cast<uint32_t>(MaxImageWidth) || ihdr.height > 32767) {
        NoteLoadReason("a PNG of %u x %u pixels (this viewer shows 1 to %d pixels across and down)",
                       static_cast<unsigned>(ihdr.width), static_cast<unsigned>(ihdr.height), MaxImageWidth);
        return LoadBadFile;
    }
    pngState.image.width = static_cast<int16_t>(ihdr.width);
    pngState.image.height = static_cast<int16_t>(ihdr.height);
    pngState.bitDepth = ihdr.bit_depth;
    pngState.colourType = ihdr.color_type;
    pngState.interlaced = ihdr.interlace_method != 0;
    pngState.paletted = ihdr.color_type == SPNG_COLOR_TYPE_INDEXED;
    // The chunks before the image data; damage there leaves a picture of no rows.
    error = spng_decode_chunks(context);
    if (error == SPNG_EMEM) return RefuseHeader(error);
    if (error != 0) {
        NoteFailure(error, 0, 0);
        return LoadContinue;
    }
    spng_trns trns{};
    pngState.alpha = ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                     ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA || spng_get_trns(context, &trns) == 0;
    spng_exif exif{};
    if (spng_get_exif(context, &exif) == 0)
        pngState.image.orientation = ReadExifOrientation(reinterpret_cast<const uint8_t*>(exif.data), static_cast<uint32_t>(exif.length));

    int format = pngState.paletted ? SPNG_FMT_PNG : pngState.alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
    size_t imageBytes = 0;
    error = spng_decoded_image_size(context, format, &imageBytes);
    if (error != 0) return RefuseHeader(error);
    pngState.rowSize = static_cast<uint32_t>(imageBytes / ihdr.height);
    size_t want = pngState.interlaced ? imageBytes : pngState.rowSize;
    uint8_t* buffer = want <= UINT32_MAX ? static_cast<uint8_t*>(FarMalloc(static_cast<uint32_t>(want))) : nullptr;
    if (buffer == nullptr) {
        NoteLoadReason("not enough memory for the PNG's %s (%u KB needed, %u KB of DOS memory free)",
                       pngState.interlaced ? "interlaced picture" : "rows", static_cast<unsigned>(want / 1024),
                       static_cast<unsigned>(DosLargestFreeBlock() / 64));
        return LoadNoMemory;
    }
    if (pngState.interlaced) {
        std::memset(buffer, 0, want);
        pngState.picture = buffer;
    } else {
        pngState.rowBytes = buffer;
    }
    if (pngState.paletted) ReadPalette();

    // A plain picture of 8-bit red, green, blue (and alpha) has its image data inflated
    // and unfiltered by the decoder itself, faster than by the library, from the first
    // image data chunk on, whose header libspng has just read.
    bool keyColour = pngState.alpha && ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR;
    if (PngRowsInflatedHere(ihdr.bit_depth, ihdr.color_type, pngState.interlaced, keyColour) &&
        std::memcmp(lastEight + 4, "IDAT", 4) == 0) {
        pngState.inflatedHere = 1;
        return StartInflatingPngRows(lastEight);
    }
    int flags = SPNG_DECODE_PROGRESSIVE | (pngState.alpha && !pngState.paletted ? SPNG_DECODE_TRNS : 0);
    error = spng_decode_image(context, nullptr, 0, format, flags);
    if (error == SPNG_EMEM) return RefuseHeader(error);
    if (error != 0) NoteFailure(error, 0, 0);
    return LoadContinue;
}

int16_t DecodePngRow(uint8_t* target) {
    // Damage before the image data leaves no buffers and no rows.
    if (pngState.image.nextRow >= pngState.image.height || (pngState.picture == nullptr && pngState.rowBytes == nullptr)) return 0;
    if (pngState.interlaced) {
        // The passes the batches have not decoded yet, without showing them.
        uint16_t y = 0, rows = 0;
        while (DecodePngPassRow(target, &y, &rows)) {
        }
        ConvertRow(pngState.picture + static_cast<size_t>(pngState.image.nextRow) * pngState.rowSize, target);
        ++pngState.image.nextRow;
        return 1;
    }
    if (pngState.image.failed) return 0;
    if (pngState.inflatedHere) return InflatePngRow(target);
    // Rows that need no conversion are decoded straight into the target.
    bool asTheyAre = pngState.paletted ? pngState.bitDepth == 8 : !pngState.alpha;
    int error = spng_decode_row(Context(), asTheyAre ? target : pngState.rowBytes, pngState.rowSize);
    if (error != 0 && !(error == SPNG_EOI && pngState.image.nextRow == pngState.image.height - 1)) {
        NoteFailure(error, pngState.image.nextRow, 0);
        return 0;
    }
    if (!asTheyAre) ConvertRow(pngState.rowBytes, target);
    ++pngState.image.nextRow;
    if (error == SPNG_EOI) ReadToTheEnd();
    return 1;
}

void ClosePng() {
    StopInflatingPngRows();
    if (pngState.context != nullptr) spng_ctx_free(Context());
    FarFree(pngState.rowBytes);
    FarFree(pngState.picture);
    pngState = PngState{};
}
