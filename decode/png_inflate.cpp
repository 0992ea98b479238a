// The image data of a plain PNG of 8-bit red, green, blue (and alpha) rows, inflated with
// zlib and unfiltered here, one row a call: the common photo and screenshot, at the
// speed of a byte loop per colour channel. Every chunk's CRC is checked on the way, as
// is the zlib stream's own checksum at its end.
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "decode/png.h"
#include "platform/dos.h"

namespace {

constexpr uint32_t InputBytes = 32768;

// What the inflation keeps besides pngState: all zero when none runs.
struct InflateState {
    z_stream stream{};
    bool started = false;      // inflateInit done
    uint8_t* input = nullptr;  // file bytes from the image data chunks
    uint8_t* rows = nullptr;   // this row and the one above, each with its filter byte
    uint32_t rowBytes = 0;     // of a row, without its filter byte
    uint16_t pixelBytes = 0;   // 3 or 4
    uint8_t chunkType[4] = {};
    uint32_t chunkLeft = 0;    // of the current chunk's data, not yet read
    uint32_t crc = 0;          // of the current chunk so far
    bool dataEnded = false;    // the chunks of image data are over: another has begun
    bool zlibEnded = false;    // the zlib stream has ended
    bool streamEnded = false;  // the file ended
    const char* held = nullptr; // damage zlib found past the bytes asked for, for the next ask
};
InflateState inflation;

uint32_t Read32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

voidpf ZlibAllocate(voidpf, uInt count, uInt size) {
    uint64_t bytes = static_cast<uint64_t>(count) * size;
    return bytes > UINT32_MAX ? nullptr : FarMalloc(static_cast<uint32_t>(bytes));
}

void ZlibFree(voidpf, voidpf block) { FarFree(static_cast<uint8_t*>(block)); }

// Exactly count bytes of the file, else false (the file ended).
bool ReadExactly(uint8_t* target, uint32_t count) {
    if (count == 0) return true;
    if (pngState.image.read(target, count) == count) return true;
    inflation.streamEnded = true;
    return false;
}

// The current chunk's CRC, read and compared: "" or what is wrong.
const char* CheckChunkCrc() {
    uint8_t stored[4];
    if (!ReadExactly(stored, 4)) return "cut";
    return Read32(stored) == inflation.crc ? "" : "a chunk's CRC does not match its data";
}

// The next chunk's length and type become the current chunk's: "" or what is wrong.
const char* ReadChunkHeader() {
    uint8_t header[8];
    if (!ReadExactly(header, 8)) return "cut";
    inflation.chunkLeft = Read32(header);
    if (inflation.chunkLeft > 0x7FFFFFFF) return "a chunk longer than 2 GB";
    std::memcpy(inflation.chunkType, header + 4, 4);
    inflation.crc = static_cast<uint32_t>(crc32(0, header + 4, 4));
    return "";
}

// More of the image data into the stream's input: "" (also when the data is over) or
// what is wrong. The chunks of image data follow one another; the first other chunk
// ends them.
const char* RefillInput() {
    InflateState& s = inflation;
    while (s.chunkLeft == 0 && !s.dataEnded) {
        const char* wrong = CheckChunkCrc();
        if (*wrong) return wrong;
        wrong = ReadChunkHeader();
        if (*wrong) return wrong;
        // The chunk after the image data stays current, its data unread.
        if (std::memcmp(s.chunkType, "IDAT", 4) != 0) s.dataEnded = true;
    }
    if (s.dataEnded) return "";
    uint32_t ask = s.chunkLeft < InputBytes ? s.chunkLeft : InputBytes;
    if (!ReadExactly(s.input, ask)) return "cut";
    s.crc = static_cast<uint32_t>(crc32(s.crc, s.input, ask));
    s.chunkLeft -= ask;
    s.stream.next_in = s.input;
    s.stream.avail_in = ask;
    return "";
}

// count bytes of the inflated stream into target: "" or what is wrong.
const char* Inflate(uint8_t* target, uint32_t count) {
    InflateState& s = inflation;
    if (s.held != nullptr) return s.held;
    s.stream.next_out = target;
    s.stream.avail_out = count;
    while (s.stream.avail_out > 0) {
        if (s.stream.avail_in == 0) {
            const char* wrong = RefillInput();
            if (*wrong) return wrong;
            if (s.dataEnded) return "the image data ends before the picture does";
        }
        int result = s.zlibEnded ? Z_STREAM_END : inflate(&s.stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            s.zlibEnded = true;
            return s.stream.avail_out == 0 ? "" : "the image data ends before the picture does";
        }
        if (result == Z_MEM_ERROR) return "memory";
        if (result != Z_OK && result != Z_BUF_ERROR) {
            const char* wrong = s.stream.msg != nullptr ? s.stream.msg : "damaged image data";
            // The bytes asked for came whole before it (the checksum behind the last row).
            if (s.stream.avail_out > 0) return wrong;
            s.held = wrong;
        }
    }
    return "";
}

inline uint8_t Paeth(int32_t a, int32_t b, int32_t c) {
    int32_t pa = b - c, pb = a - c, pc = a + b - 2 * c;
    pa = pa < 0 ? -pa : pa;
    pb = pb < 0 ? -pb : pb;
    pc = pc < 0 ? -pc : pc;
    int32_t chosen = pb <= pc ? b : c;
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : chosen);
}

// The row behind its filter byte unfiltered against the row above (zero above the
// first): 1, or 0 for a filter type that does not exist.
int16_t Unfilter(uint8_t* row, const uint8_t* above, uint32_t bytes, uint16_t step) {
    uint8_t filter = row[-1];
    switch (filter) {
    case 0: return 1;
    case 1:
        for (uint32_t i = step; i < bytes; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - step]);
        return 1;
    case 2:
        for (uint32_t i = 0; i < bytes; ++i) row[i] = static_cast<uint8_t>(row[i] + above[i]);
        return 1;
    case 3:
        for (uint32_t i = 0; i < step; ++i) row[i] = static_cast<uint8_t>(row[i] + (above[i] >> 1));
        for (uint32_t i = step; i < bytes; ++i) row[i] = static_cast<uint8_t>(row[i] + ((row[i - step] + above[i]) >> 1));
        return 1;
    case 4:
        for (uint32_t i = 0; i < step; ++i) row[i] = static_cast<uint8_t>(row[i] + above[i]);
        for (uint32_t i = step; i < bytes; ++i)
            row[i] = static_cast<uint8_t>(row[i] + Paeth(row[i - step], above[i], above[i - step]));
        return 1;
    default: return 0;
    }
}

// The reason for what stopped the rows after `row` of them ("after row 10 of 48",
// "after its last row").
void NoteStop(const char* wrong, const char* where) {
    pngState.image.failed = 1;
    if (std::strcmp(wrong, "memory") == 0) {
        NoteLoadReason("PNG: not enough memory to go on %s", where);
    } else if (inflation.streamEnded || std::strcmp(wrong, "cut") == 0) {
        NoteLoadReason("PNG cut short %s", where);
    } else {
        NoteLoadReason("PNG damaged %s: %s", where, wrong);
    }
}

void NoteStopAtRow(const char* wrong) {
    char where[48];
    snprintf(where, sizeof where, "after row %u of %d", static_cast<unsigned>(pngState.image.nextRow), pngState.image.height);
    NoteStop(wrong, where);
}

// After the last row: the zlib stream to its end (its checksum), the rest of the image
// data, and the chunks behind it up to IEND, each CRC checked. "" or what is wrong.
const char* ReadPastTheRows() {
    InflateState& s = inflation;
    uint8_t spare[64];
    if (s.held != nullptr) return s.held;
    while (!s.zlibEnded) {
        s.stream.next_out = spare;
        s.stream.avail_out = sizeof spare;
        if (s.stream.avail_in == 0) {
            const char* wrong = RefillInput();
            if (*wrong) return wrong;
            if (s.dataEnded) return "the image data ends before its zlib stream does";
        }
        int result = inflate(&s.stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END) break;
        if (result == Z_MEM_ERROR) return "memory";
        if (result != Z_OK && result != Z_BUF_ERROR) return s.stream.msg != nullptr ? s.stream.msg : "damaged image data";
        if (s.stream.avail_out == 0) return "more image data than the picture holds";
    }
    // Each chunk's rest and CRC, up to IEND: further image data chunks are passed
    // over, other critical chunks have no place here.
    for (;;) {
        while (s.chunkLeft > 0) {
            uint32_t ask = s.chunkLeft < InputBytes ? s.chunkLeft : InputBytes;
            if (!ReadExactly(s.input, ask)) return "cut";
            s.crc = static_cast<uint32_t>(crc32(s.crc, s.input, ask));
            s.chunkLeft -= ask;
        }
        const char* wrong = CheckChunkCrc();
        if (*wrong) return wrong;
        if (std::memcmp(s.chunkType, "IEND", 4) == 0) return "";
        wrong = ReadChunkHeader();
        if (*wrong) return wrong;
        const uint8_t* type = s.chunkType;
        if (type[0] >= 'A' && type[0] <= 'Z' && std::memcmp(type, "IDAT", 4) != 0 && std::memcmp(type, "IEND", 4) != 0)
            return "a critical chunk after the image data";
    }
}

}  // namespace

int16_t PngRowsInflatedHere(uint8_t bitDepth, uint8_t colourType, uint8_t interlaced, uint16_t keyColour) {
    return bitDepth == 8 && !interlaced && (colourType == 6 || (colourType == 2 && !keyColour));
}

LoadStatus StartInflatingPngRows(const uint8_t* dataHeader) {
    InflateState& s = inflation;
    StopInflatingPngRows();
    s.pixelBytes = pngState.colourType == 6 ? 4 : 3;
    s.rowBytes = static_cast<uint32_t>(pngState.image.width) * s.pixelBytes;
    s.input = static_cast<uint8_t*>(FarMalloc(InputBytes));
    s.rows = static_cast<uint8_t*>(FarMalloc(2 * (s.rowBytes + 1)));
    s.stream.zalloc = ZlibAllocate;
    s.stream.zfree = ZlibFree;
    if (s.input == nullptr || s.rows == nullptr || inflateInit(&s.stream) != Z_OK) {
        StopInflatingPngRows();
        NoteLoadReason("not enough memory for the PNG's rows (%u KB of DOS memory free)",
                       static_cast<unsigned>(DosLargestFreeBlock() / 64));
        return LoadNoMemory;
    }
    s.started = true;
    std::memset(s.rows, 0, 2 * (s.rowBytes + 1));
    s.chunkLeft = Read32(dataHeader);
    std::memcpy(s.chunkType, dataHeader + 4, 4);
    s.crc = static_cast<uint32_t>(crc32(0, dataHeader + 4, 4));
    return LoadContinue;
}

int16_t InflatePngRow(uint8_t* target) {
    InflateState& s = inflation;
    if (!s.started || pngState.image.failed) return 0;
    // The rows take turns in the two halves; the other holds the row above.
    uint32_t half = s.rowBytes + 1;
    uint8_t* here = s.rows + (pngState.image.nextRow & 1) * half;
    uint8_t* above = s.rows + ((pngState.image.nextRow + 1) & 1) * half;
    const char* wrong = Inflate(here, half);
    if (*wrong == 0 && !Unfilter(here + 1, above + 1, s.rowBytes, s.pixelBytes)) wrong = "a row of an unknown filter type";
    if (*wrong) {
        NoteStopAtRow(wrong);
        return 0;
    }
    if (s.pixelBytes == 3) std::memcpy(target, here + 1, s.rowBytes);
    else PutRgbaOverBlack(here + 1, target, pngState.image.width);
    ++pngState.image.nextRow;
    if (pngState.image.nextRow == pngState.image.height) {
        wrong = ReadPastTheRows();
        if (*wrong) NoteStop(wrong, "after its last row");
        StopInflatingPngRows();
    }
    return 1;
}

void StopInflatingPngRows() {
    InflateState& s = inflation;
    if (s.started) inflateEnd(&s.stream);
    FarFree(s.input);
    FarFree(s.rows);
    s = InflateState{};
}
