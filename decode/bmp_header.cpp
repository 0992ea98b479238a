// The bitmap's headers: which of the layouts it is, whether it can be shown, and the
// colour table that lies between the headers and the pixel data.
#include <cstring>

#include "decode/bmp.h"
#include "image/colour.h"
#include "image/image.h"
#include "image/image_file.h"
#include "image/row_store.h"
#include "image/true_colour.h"
#include "image/video_mode.h"
#include "platform/graph.h"

namespace {

// Compression values of the information header.
enum : uint32_t {
    CompressionRgb = 0, CompressionRle8 = 1, CompressionRle4 = 2, CompressionBitFields = 3,
    CompressionJpeg = 4, CompressionPng = 5, CompressionAlphaBitFields = 6,
};

uint16_t Word(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

uint32_t Long(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

bool WindowsHeaderSize(uint32_t size) { return size == 40 || size == 52 || size == 56 || size == 108 || size == 124; }

// OS/2 2.x headers are the Windows fields cut anywhere from 16 bytes to 64; the sizes
// Windows uses are taken for Windows headers.
bool Os2HeaderSize(uint32_t size) { return size >= 16 && size <= 64 && !WindowsHeaderSize(size); }

// Whether one row of the file, unpacked, fits the buffers it passes through: paletted
// rows go to the row buffer (1-bit rows to the scratch buffer), true-colour rows become
// one index a pixel in the row buffer.
bool RowFitsBuffers(int16_t width, uint16_t bits) {
    uint32_t rowBytes = 4 * ((static_cast<uint32_t>(width) * bits + 31) / 32);
    switch (bits) {
    case 1: return 8 * rowBytes <= ScratchBufferRoom(width);
    case 2: return 4 * rowBytes <= RowBufferRoom(width);
    case 4: return 2 * rowBytes <= RowBufferRoom(width);
    case 8: return rowBytes <= RowBufferRoom(width);
    default: return static_cast<uint32_t>(width) <= RowBufferRoom(width);
    }
}

// The masks behind a 40-byte header: three for bit fields, four for alpha bit fields.
uint16_t MasksBehindHeader(uint32_t compression) {
    return compression == CompressionBitFields ? 3 : compression == CompressionAlphaBitFields ? 4 : 0;
}

// The storage of a compression value, or a refusal naming it.
int16_t TakeCompression(uint32_t compression, bool os2, uint16_t bits, BmpHeader* header) {
    const char* refused = nullptr;
    switch (compression) {
    case CompressionRgb:
        header->storage = BmpPlain;
        return LoadContinue;
    case CompressionRle8:
    case CompressionRle4: {
        uint16_t want = compression == CompressionRle8 ? 8 : 4;
        if (bits != want) {
            NoteLoadReason("a BMP compressed with RLE%u but of %u bits per pixel", want, bits);
            return LoadBadFile;
        }
        header->storage = compression == CompressionRle8 ? BmpRle8 : BmpRle4;
        return LoadContinue;
    }
    case CompressionBitFields:
        if (os2) refused = "compressed with OS/2 Huffman coding";
        else header->storage = BmpBitFields;
        break;
    case CompressionJpeg: refused = os2 ? "compressed with OS/2 RLE24" : "holding a JPEG image"; break;
    case CompressionPng: refused = os2 ? nullptr : "holding a PNG image"; break;
    case CompressionAlphaBitFields:
        if (!os2) header->storage = BmpBitFields;
        break;
    default: break;
    }
    if (refused != nullptr) {
        NoteLoadReason("a BMP %s, which this viewer does not show", refused);
        return LoadBadFile;
    }
    if (header->storage != BmpBitFields) {
        NoteLoadReason("a BMP compressed with method %u, which this viewer does not show",
                       static_cast<unsigned>(compression));
        return LoadBadFile;
    }
    if (bits != 16 && bits != 32) {
        NoteLoadReason("a BMP of bit fields in %u bits per pixel (16 and 32 are shown)", bits);
        return LoadBadFile;
    }
    return LoadContinue;
}

}  // namespace

LoadStatus CheckBmpHeader(const uint8_t* bytes, uint16_t count, uint32_t fileLength, BmpHeader* header) {
    *header = BmpHeader{};
    if (count < BmpFileHeaderBytes + 4 || bytes[0] != 'B' || bytes[1] != 'M') {
        NoteLoadReason("too short for a BMP (%u bytes)", static_cast<unsigned>(fileLength));
        return LoadBadFile;
    }
    uint32_t size = Long(bytes + 14);
    bool os2 = Os2HeaderSize(size);
    if (size != BmpOs2HeaderSize && !os2 && !WindowsHeaderSize(size)) {
        NoteLoadReason("a BMP with a header of %u bytes, which this viewer does not read", static_cast<unsigned>(size));
        return LoadBadFile;
    }
    // The fields an OS/2 2.x header leaves out are 0; so are those past the end of a
    // cut-short file, which the checks below then refuse.
    uint8_t info[BmpHeaderReadBytes] = {};
    uint32_t masksBehind = 0;
    uint32_t compression = 0;
    uint32_t have = count < BmpHeaderReadBytes ? count : BmpHeaderReadBytes;
    uint32_t headerEnd = BmpFileHeaderBytes + size;
    if (size >= 20 && have >= 34) compression = Long(bytes + 30);
    if (!os2 && size == BmpWindowsHeaderSize) masksBehind = MasksBehindHeader(compression);
    uint32_t needed = headerEnd + 4 * masksBehind;
    if (fileLength < needed || have < needed) {
        NoteLoadReason("too short for a BMP (%u bytes; its headers alone have %u)", static_cast<unsigned>(fileLength),
                       static_cast<unsigned>(needed));
        return LoadBadFile;
    }
    std::memcpy(info, bytes, needed);   // with the masks behind a 40-byte header

    uint16_t planes;
    int32_t width, height;
    header->headerSize = size;
    header->offset = Long(info + 10);
    if (size == BmpOs2HeaderSize) {
        header->os2 = 1;
        width = static_cast<int16_t>(Word(info + 18));
        height = static_cast<int16_t>(Word(info + 20));
        planes = Word(info + 22);
        header->bits = Word(info + 24);
    } else {
        width = static_cast<int32_t>(Long(info + 18));
        height = static_cast<int32_t>(Long(info + 22));
        planes = Word(info + 26);
        header->bits = Word(info + 28);
        header->coloursUsed = Long(info + 46);
        // A negative height marks rows stored top first; its size is the magnitude.
        if (height < 0 && height != INT32_MIN) {
            header->topDown = 1;
            height = -height;
        }
    }
    header->tableStart = needed;

    uint16_t bits = header->bits;
    if (header->offset > fileLength || header->offset == 0) {
        NoteLoadReason("a BMP whose pixel data would start at byte %u of %u", static_cast<unsigned>(header->offset),
                       static_cast<unsigned>(fileLength));
        return LoadBadFile;
    }
    if (planes != 1) {
        NoteLoadReason("a BMP with %u planes", planes);
        return LoadBadFile;
    }
    if (bits == 64) {
        NoteLoadReason("a BMP of 64 bits per pixel, which this viewer does not show");
        return LoadBadFile;
    }
    if (TakeCompression(compression, os2, bits, header) != LoadContinue) return LoadBadFile;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        NoteLoadReason("a BMP with %u bits per pixel (1, 2, 4, 8, 16, 24 and 32 are shown)", bits);
        return LoadBadFile;
    }
    // Sizes of 0 or less, or beyond 16 bits signed, and rows too wide for the buffers
    // are refused before anything is sized from them.
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) {
        NoteLoadReason("a BMP of %ld x %ld pixels", static_cast<long>(width), static_cast<long>(height));
        return LoadBadFile;
    }
    header->width = static_cast<int16_t>(width);
    header->height = static_cast<int16_t>(height);
    if (!RowFitsBuffers(header->width, bits)) {
        NoteLoadReason("a BMP %u pixels wide, too wide for this viewer", static_cast<uint16_t>(width));
        return LoadBadFile;
    }

    // The masks of the pixel: from behind a 40-byte header, from a longer header, or
    // the defaults of 5-5-5 and 8-8-8 for plain pixels. Longer headers hold an alpha
    // mask that plain pixels ignore, as browsers ignore it.
    if (header->storage == BmpBitFields) {
        const uint8_t* masks = info + 54;
        for (uint32_t i = 0; i < 4; ++i) {
            if (size == BmpWindowsHeaderSize ? i < masksBehind : 54 + 4 * i + 4 <= headerEnd)
                header->masks[i] = Long(masks + 4 * i);
        }
    } else if (bits == 16) {
        header->masks[0] = 0x7C00;
        header->masks[1] = 0x03E0;
        header->masks[2] = 0x001F;
    } else if (bits == 24 || bits == 32) {
        header->masks[0] = 0xFF0000;
        header->masks[1] = 0x00FF00;
        header->masks[2] = 0x0000FF;
    }
    // Only the pixel's bits count; masks that share a bit are refused, as browsers
    // refuse them.
    uint32_t inPixel = bits == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    uint32_t seen = 0;
    for (uint32_t& mask : header->masks) {
        mask &= inPixel;
        if (mask & seen) {
            NoteLoadReason("a BMP whose bit-field masks overlap (0x%lX, 0x%lX, 0x%lX, 0x%lX)",
                           static_cast<unsigned long>(header->masks[0]), static_cast<unsigned long>(header->masks[1]),
                           static_cast<unsigned long>(header->masks[2]), static_cast<unsigned long>(header->masks[3]));
            return LoadBadFile;
        }
        seen |= mask;
    }
    return LoadContinue;
}

namespace {

// The colour table that lies between the headers and the pixel data: 4-byte entries
// (blue, green, red, unused), 3-byte entries (blue, green, red) behind a 12-byte OS/2
// header. As many entries as the gap holds, at most 256, fewer where the header's
// colours-used field says so; entries past them keep the colours they had. Returns 0
// or 100.
int16_t ReadColourTable() {
    const BmpHeader& header = bmpState.header;
    uint32_t tableStart = header.tableStart;
    uint16_t entrySize = header.os2 ? 3 : 4;
    if (header.offset <= tableStart) return LoadContinue;
    uint32_t entries = (header.offset - tableStart) / entrySize;
    if (header.coloursUsed != 0 && header.coloursUsed < entries) entries = header.coloursUsed;
    if (entries == 0) return LoadContinue;
    if (entries > 256) entries = 256;

    uint16_t bytes = static_cast<uint16_t>(entries * entrySize);
    if (ReadImageAt(tableStart, imageFile.buffer, bytes) != bytes) {
        NoteLoadReason("a BMP whose colour table is cut short");
        return LoadBadFile;
    }
    for (uint16_t i = 0; i < entries; ++i) {
        const uint8_t* entry = imageFile.buffer + i * entrySize;
        palette[i] = PaletteEntry{static_cast<uint8_t>(entry[2] >> 2), static_cast<uint8_t>(entry[1] >> 2),
                                  static_cast<uint8_t>(entry[0] >> 2)};
    }
    bmpState.entries = static_cast<uint16_t>(entries);
    return LoadContinue;
}

// Pixels a run-length stream leaves unset show the screen's background, black: an
// entry of the table that is black, else the entry past a table shorter than the depth
// allows made black, else the darkest entry.
uint8_t ChooseUnsetColour() {
    uint16_t entries = bmpState.entries;
    for (uint16_t i = 0; i < entries; ++i) {
        if (palette[i].red == 0 && palette[i].green == 0 && palette[i].blue == 0) return static_cast<uint8_t>(i);
    }
    if (entries < (1u << bmpState.header.bits)) {
        palette[entries] = PaletteEntry{0, 0, 0};
        bmpState.entries = static_cast<uint16_t>(entries + 1);
        return static_cast<uint8_t>(entries);
    }
    uint16_t darkest = 0, best = 0xFFFF;
    for (uint16_t i = 0; i < entries; ++i) {
        uint16_t level = static_cast<uint16_t>(palette[i].red + palette[i].green + palette[i].blue);
        if (level < best) {
            best = level;
            darkest = i;
        }
    }
    return static_cast<uint8_t>(darkest);
}

// The palette to the display: on a two-colour display 0 is black and 1 white.
void ProgramTableColours() {
    if (bmpState.entries == 0) return;
    if (displayInfo.bitsPerPixel == 1) {
        remapTable[0] = 0;
        remapTable[1] = 0x00FFFFFF;
        _remapallpalette(remapTable);
    } else {
        ProgramPalette(static_cast<int16_t>(bmpState.entries));
    }
}

}  // namespace

bool StartsBmp(const uint8_t* bytes, uint16_t count) { return count >= 2 && bytes[0] == 'B' && bytes[1] == 'M'; }

LoadStatus CheckBmpFile(const char* /*path*/, const uint8_t* bytes, uint16_t count, uint32_t length) {
    BmpHeader header;
    return CheckBmpHeader(bytes, count, length, &header);
}

LoadStatus ReadBmpHeader() {
    uint32_t fileLength = imageInfo.fileLength;
    uint16_t count = ReadImageAt(0, imageFile.buffer, BmpHeaderReadBytes);
    BmpHeader& header = bmpState.header;
    if (CheckBmpHeader(imageFile.buffer, count, fileLength, &header) != LoadContinue) return LoadBadFile;
    bmpState.os2 = header.os2;
    bmpState.topDown = header.topDown;

    imageInfo.pixelDataOffset = header.offset;
    imageInfo.height = header.height;
    imageInfo.width = header.width;
    imageInfo.modeWidth = header.width;
    imageInfo.modeHeight = header.height;
    imageInfo.frameCount = 1;
    bmpState.rowBytes = 4 * ((static_cast<uint32_t>(header.width) * header.bits + 31) / 32);
    imageInfo.fileRowBytes = static_cast<uint16_t>(bmpState.rowBytes);   // the low 16 bits of a wide row's
    // Inside the decoder a 2-bit image is one of 4 bits whose values stay below 4.
    imageInfo.bitsPerPixel = static_cast<int16_t>(header.bits == 2 ? 4 : header.bits);
    imageInfo.fileBits = static_cast<int16_t>(header.bits);
    if (IsTrueColourImage()) {
        PrepareBmpBitFields();
        // Alpha counts wherever the pixel has an alpha mask, even where every pixel is 0
        // in it (a transparent picture), as browsers take it.
        bmpState.alphaUsed = header.masks[3] != 0;
    }
    return LoadContinue;
}

LoadStatus ShowBmpColours() {
    if (IsTrueColourImage()) return LoadContinue;
    int16_t result = ReadColourTable();
    if (result != LoadContinue) return result;
    if (bmpState.header.storage != BmpPlain) bmpState.rleUnset = ChooseUnsetColour();
    ProgramTableColours();
    return LoadContinue;
}
