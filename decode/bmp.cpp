#include "decode/bmp.h"

#include <array>
#include <bit>
#include <cstring>

#include "load/colour.h"
#include "load/load.h"
#include "load/progress.h"
#include "load/row_store.h"
#include "load/video_mode.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "view/view_state.h"

BmpState bmpState;

void ResetBmpState() { bmpState = BmpState{}; }

void RewindBmpDecoder() { imageInfo.currentRow = 0; }

namespace {

// The pixels of one file byte: a 1-bit byte gives 8, a 4-bit byte 2, the first pixel
// in the most significant bits.
using BitSpread = std::array<std::array<uint8_t, 8>, 256>;
using NibblePairTable = std::array<uint16_t, 256>;

constexpr BitSpread MakeBitSpread() {
    BitSpread table{};
    for (int value = 0; value < 256; ++value) {
        for (int n = 0; n < 8; ++n) table[value][n] = static_cast<uint8_t>((value >> (7 - n)) & 1);
    }
    return table;
}

// The two pixels of a byte as a 16-bit value, the first pixel in the low byte.
constexpr NibblePairTable MakeNibblePairs() {
    NibblePairTable table{};
    for (int value = 0; value < 256; ++value) table[value] = static_cast<uint16_t>(value >> 4 | (value & 15) << 8);
    return table;
}

constexpr BitSpread BitPixels = MakeBitSpread();
constexpr NibblePairTable NibblePairs = MakeNibblePairs();

// Stands in for a row that lies wholly past the end of a cut-short file.
const uint8_t ZeroRow[RowBufferPixels] = {};

uint16_t Word(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

uint32_t Long(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Reads count bytes from offset of the image file into the read buffer at target;
// the count read, 0 after a failed seek or read.
// The colour table that lies between the headers and the pixel data: 4-byte entries
// (blue, green, red, unused) from offset 54 behind a Windows header, 3-byte entries
// (blue, green, red) from offset 26 behind an OS/2 header. A gap larger than 256
// entries fills the palette and the rest of it is skipped. Returns 0 or 100.
int16_t ReadColourTable() {
    uint32_t tableStart = bmpState.os2 ? BmpOs2TableOffset : BmpHeaderBytes;
    uint16_t entrySize = bmpState.os2 ? 3 : 4;
    if (imageInfo.pixelDataOffset <= tableStart) return LoadContinue;
    uint32_t entries = (imageInfo.pixelDataOffset - tableStart) / entrySize;
    if (entries == 0) return LoadContinue;
    if (entries > 256) entries = 256;

    uint16_t bytes = static_cast<uint16_t>(entries * entrySize);
    if (ReadImageAt(tableStart, rowStore.readBuffer, bytes) != bytes) {
        NoteLoadReason("a BMP whose colour table is cut short");
        return LoadBadFile;
    }
    for (uint16_t i = 0; i < entries; ++i) {
        const uint8_t* entry = rowStore.readBuffer + i * entrySize;
        palette[i] = PaletteEntry{static_cast<uint8_t>(entry[2] >> 2), static_cast<uint8_t>(entry[1] >> 2),
                                  static_cast<uint8_t>(entry[0] >> 2)};
    }
    bmpState.entries = static_cast<uint16_t>(entries);
    if (displayInfo.bitsPerPixel == 1) {
        remapTable[0] = 0;
        remapTable[1] = 0x00FFFFFF;
        _remapallpalette(remapTable);
    } else {
        ProgramPalette(static_cast<int16_t>(entries));
    }
    return LoadContinue;
}

// Whether one row of the file, unpacked, fits the buffer it is unpacked into: 8-bit and
// 4-bit rows go to the row buffer, 1-bit rows to the scratch buffer.
bool RowFitsBuffers(int16_t width, int16_t bits) {
    uint32_t rowBytes = 4 * ((static_cast<uint32_t>(width) * static_cast<uint32_t>(bits) + 31) / 32);
    switch (bits) {
    case 1: return 8 * rowBytes <= ScratchBufferPixels;
    case 4: return 2 * rowBytes <= RowBufferPixels;
    default: return rowBytes <= RowBufferPixels;
    }
}

}  // namespace

int16_t ReadBmpHeader() {
    uint32_t fileLength = 0;
    if (OpenImageForDecoding(&fileLength) != LoadContinue) return LoadCannotOpen;
    const uint8_t* header = rowStore.readBuffer;
    if (fileLength < BmpHeaderBytes || ReadImageAt(0, rowStore.readBuffer, BmpHeaderBytes) != BmpHeaderBytes) {
        NoteLoadReason("too short for a BMP (%u bytes; its headers alone have %u)", static_cast<unsigned>(fileLength),
                       static_cast<unsigned>(BmpHeaderBytes));
        return LoadBadFile;
    }

    uint32_t headerSize = Long(header + 14);
    uint16_t planes, bits;
    int16_t width, height;
    if (headerSize == BmpWindowsHeaderSize) {
        if (uint32_t compression = Long(header + 30)) {   // run-length or other compression
            static const char* const names[] = {"", "RLE8", "RLE4", "bit fields", "JPEG", "PNG"};
            if (compression < 6) NoteLoadReason("a BMP compressed with %s; only uncompressed BMP files are shown", names[compression]);
            else NoteLoadReason("a BMP compressed with method %u; only uncompressed BMP files are shown",
                                static_cast<unsigned>(compression));
            return LoadBadFile;
        }
        planes = Word(header + 26);
        bits = Word(header + 28);
        width = static_cast<int16_t>(Long(header + 18));
        // A negative height marks rows stored top first; its size is the magnitude.
        uint32_t rawHeight = Long(header + 22);
        if (rawHeight & 0x80000000u) {
            bmpState.topDown = 1;
            rawHeight = 0u - rawHeight;
        }
        height = static_cast<int16_t>(rawHeight);
    } else if (headerSize == BmpOs2HeaderSize) {
        bmpState.os2 = 1;
        width = static_cast<int16_t>(Word(header + 18));
        height = static_cast<int16_t>(Word(header + 20));
        planes = Word(header + 22);
        bits = Word(header + 24);
    } else {
        NoteLoadReason("a BMP with a header of %u bytes (only the 40-byte Windows and 12-byte OS/2 headers are read)",
                       static_cast<unsigned>(headerSize));
        return LoadBadFile;
    }

    uint32_t offset = Long(header + 10);
    if (offset > fileLength || offset == 0) {
        NoteLoadReason("a BMP whose pixel data would start at byte %u of %u", static_cast<unsigned>(offset),
                       static_cast<unsigned>(fileLength));
        return LoadBadFile;
    }
    if (planes != 1) {
        NoteLoadReason("a BMP with %u planes", planes);
        return LoadBadFile;
    }
    if (bits != 1 && bits != 4 && bits != 8) {
        NoteLoadReason("a BMP with %u bits per pixel (1, 4 and 8 are shown)", bits);
        return LoadBadFile;
    }
    // Sizes of 0 or less (16-bit fields read as signed) and rows too wide for the
    // unpacking buffers are refused before anything is sized from them.
    if (width <= 0 || height <= 0) {
        NoteLoadReason("a BMP of %u x %u pixels", static_cast<uint16_t>(width), static_cast<uint16_t>(height));
        return LoadBadFile;
    }
    if (!RowFitsBuffers(width, static_cast<int16_t>(bits))) {
        NoteLoadReason("a BMP %u pixels wide, too wide for this viewer", static_cast<uint16_t>(width));
        return LoadBadFile;
    }

    imageInfo.fileLength = fileLength;
    imageInfo.pixelDataOffset = offset;
    imageInfo.bitsPerPixel = static_cast<int16_t>(bits);
    imageInfo.height = height;
    imageInfo.width = width;
    imageInfo.fileRowBytes = static_cast<uint16_t>(4 * ((width * bits + 31) / 32));
    imageInfo.rowLength = static_cast<uint16_t>(width);

    if (ChooseVideoMode() == 0) return LoadNoVideoMode;
    int16_t result = ReadColourTable();
    if (result != LoadContinue) return result;
    return AllocateRowStore();
}

const uint8_t* LocateBmpRow() {
    uint32_t rowBytes = imageInfo.fileRowBytes;
    uint32_t fileRow = bmpState.topDown ? imageInfo.currentRow
                                        : static_cast<uint32_t>(imageInfo.height - 1 - imageInfo.currentRow);
    uint64_t position = imageInfo.pixelDataOffset + static_cast<uint64_t>(fileRow) * rowBytes;
    uint64_t fileLength = imageInfo.fileLength;
    uint8_t* buffer = rowStore.readBuffer;

    // A cut-short file: the bytes of a row past the end of the file are taken as 0, so
    // missing rows show colour 0 and a row cut in two keeps the part that is there.
    if (position + rowBytes > fileLength) {
        if (position >= fileLength) return ZeroRow;
        uint16_t present = static_cast<uint16_t>(fileLength - position);
        uint16_t done = ReadImageAt(static_cast<uint32_t>(position), buffer, present);
        std::memset(buffer + done, 0, rowBytes - done);
        rowStore.windowStart = static_cast<uint32_t>(position);
        rowStore.bytesHeld = done;
        rowStore.position = 0;
        return buffer;
    }

    uint64_t windowStart = rowStore.windowStart;
    if (position < windowStart || position + rowBytes > windowStart + rowStore.bytesHeld) {
        // Refill so that the window holds as many of the rows still to come as it can:
        // the rows below in the file for a bitmap stored bottom first, the rows above
        // for one stored top first. Which bytes make a row does not depend on this.
        uint64_t start = position;
        if (!bmpState.topDown) {
            uint64_t span = (ReadWindowSize / rowBytes) * rowBytes;
            uint64_t end = position + rowBytes;
            start = end >= imageInfo.pixelDataOffset + span ? end - span : imageInfo.pixelDataOffset;
        }
        uint64_t length = fileLength - start;
        if (length > ReadWindowSize) length = ReadWindowSize;
        rowStore.windowStart = static_cast<uint32_t>(start);
        rowStore.bytesHeld = ReadImageAt(rowStore.windowStart, buffer, static_cast<uint16_t>(length));
        windowStart = start;
    }
    rowStore.position = static_cast<uint16_t>(position - windowStart);
    return buffer + rowStore.position;
}

int16_t DecodeBmpRow() {
    const uint8_t* source = LocateBmpRow();
    uint16_t rowBytes = imageInfo.fileRowBytes;
    uint8_t* image = rowBuffer;
    switch (imageInfo.bitsPerPixel) {
    case 1: {
        // One-bit rows need no reduction: every display shows two colours.
        image = scratchBuffer;
        uint8_t* pixels = scratchBuffer + RowImageHeader;
        for (uint16_t i = 0; i < rowBytes; ++i) std::memcpy(pixels + 8 * i, BitPixels[source[i]].data(), 8);
        break;
    }
    case 4: {
        uint8_t* pixels = rowBuffer + RowImageHeader;
        // File rows are whole 4-byte groups: 8 pixels a group, in one store.
        for (uint16_t i = 0; i < rowBytes; i = static_cast<uint16_t>(i + 4)) {
            uint64_t group = static_cast<uint64_t>(NibblePairs[source[i]]) |
                             static_cast<uint64_t>(NibblePairs[source[i + 1]]) << 16 |
                             static_cast<uint64_t>(NibblePairs[source[i + 2]]) << 32 |
                             static_cast<uint64_t>(NibblePairs[source[i + 3]]) << 48;
            if constexpr (std::endian::native != std::endian::little) group = __builtin_bswap64(group);
            std::memcpy(pixels + 2 * i, &group, 8);
        }
        ReduceRowColours(pixels, static_cast<int16_t>(imageInfo.rowLength));
        break;
    }
    default:
        // Reduced in the row buffer, so the read window keeps the file's bytes.
        std::memcpy(rowBuffer + RowImageHeader, source, rowBytes);
        ReduceRowColours(rowBuffer + RowImageHeader, static_cast<int16_t>(imageInfo.rowLength));
        break;
    }
    int16_t result = StoreRow(image + RowImageHeader) ? LoadContinue : LoadFailed;
    ShowProgressRow(image, 0, static_cast<int16_t>(imageInfo.currentRow), imageInfo.rowLength);
    return result;
}

int16_t DecodeBmpBatch() {
    if (decoderFirstCall) {
        int16_t result = ReadBmpHeader();
        if (result != LoadContinue) return result;
    }
    uint16_t stop = static_cast<uint16_t>(imageInfo.currentRow + viewState.scrollStep);
    while (imageInfo.currentRow < stop) {
        int16_t result = DecodeBmpRow();
        if (result != LoadContinue) return result;
        if (imageInfo.currentRow >= imageInfo.height - 1) {
            ++imageInfo.currentRow;
            return LoadDone;
        }
        ++imageInfo.currentRow;
    }
    return LoadContinue;
}
