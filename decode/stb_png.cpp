// PNG rows from stb_image, for the page's build: the chunks walked here (the header, the
// palette and its transparency, the orientation, each critical chunk's CRC and where the
// file ends), the picture decoded whole by stb_image at the opening, and its rows then
// handed out one at a time as colour indices or red, green, blue over black.
#include <cstring>

#include "decode/exif_orientation.h"
#include "decode/png.h"
#include "decode/stb_picture.h"
#include "image/image.h"
#include "image/row_store.h"
#include "platform/dos.h"

PngState pngState;

namespace {

constexpr uint32_t PaletteChunkBytes = 12 + 768;   // a whole palette, with its length, type and CRC
constexpr uint32_t EndChunkBytes = 12;
constexpr uint8_t EndChunk[EndChunkBytes] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};

// The image file as read, mended for stb_image; given back once the picture is decoded.
uint8_t* fileBytes = nullptr;
uint32_t fileLength = 0;
// Bytes of the file for stb_image: the chunks up to the end of the last whole one.
uint32_t streamLength = 0;
uint16_t channels = 0;   // of the decoded picture, 1 to 4 (1 for a palette's indices)

uint32_t Read32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

uint32_t Crc(const uint8_t* bytes, uint32_t count) {
    static uint32_t table[256];
    if (table[1] == 0) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    }
    uint32_t c = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < count; ++i) c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// The colour over black: c x a / 255, rounded.
inline uint8_t OverBlack(uint32_t colour, uint32_t alpha) { return static_cast<uint8_t>((colour * alpha + 127) / 255); }

// The header chunk behind the signature, as a file met while browsing is checked, and
// its CRC: 0, or 100 with the reason noted.
int16_t ReadHeaderChunk() {
    if (fileLength < 8 || std::memcmp(fileBytes, PngSignature, 8) != 0) {
        NoteLoadReason("a PNG cut short in its header");
        return LoadBadFile;
    }
    int16_t status = CheckPngFile(nullptr, fileBytes, static_cast<uint16_t>(fileLength < 33 ? fileLength : 33), fileLength);
    if (status != LoadContinue) return status;
    const uint8_t* ihdr = fileBytes + 8;
    if (ihdr[18] != 0 || ihdr[19] != 0 || ihdr[20] > 1) {
        NoteLoadReason("not a PNG this viewer reads: compression %u, filter %u, interlace %u", ihdr[18], ihdr[19], ihdr[20]);
        return LoadBadFile;
    }
    if (Crc(ihdr + 4, 17) != Read32(ihdr + 21)) {
        NoteLoadReason("not a PNG this viewer reads: the CRC of its header is wrong");
        return LoadBadFile;
    }
    uint32_t width = Read32(ihdr + 8), height = Read32(ihdr + 12);
    uint8_t depth = ihdr[16], colourType = ihdr[17];
    pngState.image.width = static_cast<int16_t>(width);
    pngState.image.height = static_cast<int16_t>(height);
    pngState.bitDepth = depth;
    pngState.colourType = colourType;
    pngState.interlaced = ihdr[20];
    pngState.paletted = colourType == 3;
    pngState.alpha = colourType == 4 || colourType == 6;
    return LoadContinue;
}

// Notes the first damage found, once.
void NoteDamage(const char* format, const char* what) {
    if (pngState.image.failed) return;
    pngState.image.failed = 1;
    NoteLoadReason(format, what);
}

// The palette's colours over black, as its transparency (tRNS) says.
void ReadPalette(const uint8_t* plte, uint32_t entries, const uint8_t* alphas, uint32_t alphaCount) {
    pngState.entries = static_cast<uint16_t>(entries);
    for (uint32_t i = 0; i < entries; ++i) {
        uint32_t alpha = i < alphaCount ? alphas[i] : 255;
        for (int c = 0; c < 3; ++c) pngState.colours[i][c] = OverBlack(plte[3 * i + c], alpha);
    }
}

// Walks the chunks behind the header: the palette, the transparency, the orientation
// (an eXIf chunk before the image data), a wrong CRC of a critical chunk and a file cut
// short, each noted. The stream for stb_image is packed in place: image data chunks of
// no bytes left out (stb_image would copy from a buffer it has not made yet), the
// stream ended after the last whole chunk, with an end chunk put behind it when the
// file has none; a palette image's palette is put in as 256 greys, entry i (i, i, i), so
// that stb_image's grey pixels are its indices.
void WalkChunks() {
    uint32_t at = 33, out = 33;
    uint32_t paletteAt = 0, paletteEntries = 0;   // where the palette is packed
    uint32_t alphasAt = 0, alphaCount = 0;
    bool imageData = false, ended = false;
    while (!ended) {
        if (fileLength - at < 12 || Read32(fileBytes + at) > fileLength - at - 12) {
            NoteDamage("PNG cut short %s", imageData ? "in or after its image data" : "before its image data");
            break;
        }
        uint32_t length = Read32(fileBytes + at);
        const uint8_t* type = fileBytes + at + 4;
        const uint8_t* data = type + 4;
        bool critical = (type[0] & 0x20) == 0;
        if (critical && Crc(type, length + 4) != Read32(data + length)) {
            char name[5] = {static_cast<char>(type[0]), static_cast<char>(type[1]), static_cast<char>(type[2]),
                            static_cast<char>(type[3]), 0};
            NoteDamage("PNG damaged: the CRC of its %s chunk is wrong", name);
        }
        bool kept = true;
        if (std::memcmp(type, "IDAT", 4) == 0) {
            imageData = true;
            kept = length != 0;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
        } else if (std::memcmp(type, "PLTE", 4) == 0 && paletteAt == 0 && length % 3 == 0 && length <= 768) {
            paletteAt = out;
            paletteEntries = length / 3;
        } else if (std::memcmp(type, "tRNS", 4) == 0 && !imageData) {
            pngState.alpha = 1;
            alphasAt = out + 8;
            alphaCount = length;
        } else if (std::memcmp(type, "eXIf", 4) == 0 && !imageData && pngState.image.orientation == 1) {
            pngState.image.orientation = ReadExifOrientation(data, length);
        }
        if (kept) {
            std::memmove(fileBytes + out, fileBytes + at, length + 12);
            out += length + 12;
        }
        at += length + 12;
    }
    streamLength = out;
    if (!ended) {
        std::memcpy(fileBytes + streamLength, EndChunk, EndChunkBytes);
        streamLength += EndChunkBytes;
    }
    if (!pngState.paletted || paletteAt == 0) return;
    ReadPalette(fileBytes + paletteAt + 8, paletteEntries, alphasAt ? fileBytes + alphasAt : nullptr, alphaCount);
    // The palette of 256 greys in place of the file's, the chunks behind it moved on.
    uint32_t oldBytes = 12 + 3 * paletteEntries, behind = paletteAt + oldBytes;
    std::memmove(fileBytes + paletteAt + PaletteChunkBytes, fileBytes + behind, streamLength - behind);
    streamLength += PaletteChunkBytes - oldBytes;
    uint8_t* chunk = fileBytes + paletteAt;
    chunk[0] = 0, chunk[1] = 0, chunk[2] = 768 >> 8, chunk[3] = 768 & 0xFF;
    for (int i = 0; i < 256; ++i) chunk[8 + 3 * i] = chunk[9 + 3 * i] = chunk[10 + 3 * i] = static_cast<uint8_t>(i);
}

}  // namespace

LoadStatus OpenPng(ReadBytesRoutine read) {
    ClosePng();
    pngState.image.read = read;
    fileBytes = ReadWholeImageFile(read, PaletteChunkBytes + EndChunkBytes, &fileLength);
    if (fileBytes == nullptr) return NoteStbNoMemory("PNG", "file");
    int16_t status = ReadHeaderChunk();
    if (status != LoadContinue) {
        ClosePng();
        return status;
    }
    WalkChunks();
    if (pngState.paletted) channels = 1;
    else channels = static_cast<uint16_t>((pngState.colourType == 2 || pngState.colourType == 6 ? 3 : 1) + pngState.alpha);
    pngState.rowSize = static_cast<uint32_t>(pngState.image.width) * channels;

    pngState.picture = DecodeStbPicture(fileBytes, streamLength, channels);
    FarFree(fileBytes);
    fileBytes = nullptr;
    if (pngState.picture == nullptr) {
        if (StbOutOfMemory()) return NoteStbNoMemory("PNG", "picture");
        // No row comes; the size is known, so the picture shows black, with the reason
        // (the damage the chunks showed, else stb_image's).
        NoteDamage("PNG damaged: %s", StbFailure());
    }
    return LoadContinue;
}

int16_t DecodePngRow(uint8_t* target) {
    if (pngState.picture == nullptr || pngState.image.nextRow >= pngState.image.height) return 0;
    const uint8_t* source = pngState.picture + static_cast<size_t>(pngState.image.nextRow) * pngState.rowSize;
    int32_t width = pngState.image.width;
    switch (channels) {
    case 1:
        if (pngState.paletted) {
            std::memcpy(target, source, static_cast<size_t>(width));
            break;
        }
        for (int32_t x = 0; x < width; ++x, target += 3) target[0] = target[1] = target[2] = source[x];
        break;
    case 2:
        for (int32_t x = 0; x < width; ++x, source += 2, target += 3) target[0] = target[1] = target[2] = OverBlack(source[0], source[1]);
        break;
    case 3: std::memcpy(target, source, 3 * static_cast<size_t>(width)); break;
    default:
        for (int32_t x = 0; x < width; ++x, source += 4, target += 3) {
            target[0] = OverBlack(source[0], source[3]);
            target[1] = OverBlack(source[1], source[3]);
            target[2] = OverBlack(source[2], source[3]);
        }
        break;
    }
    ++pngState.image.nextRow;
    return 1;
}

// The picture is decoded whole when the file opens: an interlaced one has no passes
// left to show, and its rows come in order.
int16_t DecodePngPassRow(uint8_t*, uint16_t*, uint16_t*) {
    pngState.passesDone = 1;
    return 0;
}

void ClosePng() {
    FarFree(pngState.picture);
    FarFree(fileBytes);
    fileBytes = nullptr;
    fileLength = streamLength = 0;
    channels = 0;
    pngState = PngState{};
}
