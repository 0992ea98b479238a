// JPEG rows from stb_image, for the page's build: the segments walked here (the frame
// header, the Exif orientation, stray bytes between segments, where the file ends), the
// picture decoded whole by stb_image at the opening, and its rows then handed out one at
// a time, grey or red, green, blue.
#include <cstring>

#include "decode/exif_orientation.h"
#include "decode/jpeg.h"
#include "decode/stb_picture.h"
#include "image/image.h"
#include "image/row_store.h"
#include "platform/dos.h"

JpegState jpegState;

namespace {

uint8_t* picture = nullptr;   // decoded, one or three bytes a pixel

struct Frame {
    uint8_t kind = 0;         // the marker of the frame header: 0xC0 to 0xCF
    uint8_t precision = 0;    // bits a sample
    uint16_t height = 0;
    uint16_t width = 0;
    uint8_t components = 0;
};

// What the walk finds of the Huffman tables that stb_image would take as they come: the
// tables defined so far (bit n of each mask: table n of DC, of AC), and the first fault.
struct HuffmanTables {
    uint8_t dc = 0;
    uint8_t ac = 0;
    const char* fault = nullptr;
};

// A DHT segment's tables, each 1 byte of class and number, 16 counts of codes, and the
// codes' values: each must fit in the segment and hold at most 256 codes (stb_image
// writes past its tables when they hold more).
void DefineTables(const uint8_t* bytes, uint32_t count, HuffmanTables* tables) {
    uint32_t at = 0;
    while (at < count) {
        uint32_t codes = 0;
        if (count - at >= 17)
            for (int i = 1; i <= 16; ++i) codes += bytes[at + i];
        if (count - at < 17 || codes > 256 || codes > count - at - 17) {
            tables->fault = "a Huffman table that does not fit in its segment or holds more than 256 codes";
            return;
        }
        uint8_t kind = bytes[at] >> 4, number = bytes[at] & 15;
        if (number < 8) (kind == 0 ? tables->dc : tables->ac) |= static_cast<uint8_t>(1u << number);
        at += 17 + codes;
    }
}

// A scan header (components, each with its DC and AC table, then the spectral start and
// the approximation): every table the scan decodes with must be defined (stb_image
// reads past a table it never built). A progressive DC scan decodes with DC tables, a
// refining one with none; an AC scan with AC tables; a sequential scan with both.
void UseTables(const uint8_t* bytes, uint32_t count, bool progressive, HuffmanTables* tables) {
    if (count < 1 || count < 1 + 2u * bytes[0] + 3) return;   // stb_image refuses it itself
    uint32_t components = bytes[0];
    uint8_t start = bytes[1 + 2 * components], high = bytes[3 + 2 * components] >> 4;
    bool dc = start == 0 && (!progressive || high == 0), ac = !progressive || start > 0;
    for (uint32_t n = 0; n < components; ++n) {
        uint8_t dcTable = bytes[2 + 2 * n] >> 4, acTable = bytes[2 + 2 * n] & 15;
        if ((dc && dcTable < 8 && !(tables->dc >> dcTable & 1)) || (ac && acTable < 8 && !(tables->ac >> acTable & 1)))
            tables->fault = "a scan that decodes with a Huffman table the file does not define";
    }
}

bool IsFrameHeader(uint8_t marker) { return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC; }
bool IsRestart(uint8_t marker) { return marker >= 0xD0 && marker <= 0xD7; }

// The segment of `marker` whose data (behind its length) is bytes[0, count), before the
// first scan: the frame header and the orientation.
void ReadSegment(uint8_t marker, const uint8_t* bytes, uint32_t count, Frame* frame) {
    if (IsFrameHeader(marker) && frame->kind == 0 && count >= 6) {
        frame->kind = marker;
        frame->precision = bytes[0];
        frame->height = static_cast<uint16_t>(bytes[1] << 8 | bytes[2]);
        frame->width = static_cast<uint16_t>(bytes[3] << 8 | bytes[4]);
        frame->components = bytes[5];
    } else if (marker == 0xE1 && jpegState.image.orientation == 1 && count >= 6 && std::memcmp(bytes, "Exif\0\0", 6) == 0) {
        jpegState.image.orientation = ReadJpegExifOrientation(bytes, count);
    }
}

// Walks the segments and scans of the file in bytes[0, length) and packs the stream for
// stb_image in place: stray bytes between segments left out (many cameras write them,
// and libjpeg passes over them too), and, when the file ends before its end-of-image
// marker, the stream cut after the last whole segment or within the scan's data where
// it ends, and the marker put behind it, so the rows past the data decode as filled in.
// The stream's length; *scans 1 when a scan began.
uint32_t WalkSegments(uint8_t* bytes, uint32_t length, Frame* frame, bool* scans, HuffmanTables* tables) {
    uint32_t at = 2, out = 2;
    for (;;) {
        while (at < length && bytes[at] != 0xFF) ++at;
        while (at + 1 < length && bytes[at + 1] == 0xFF) ++at;
        if (at + 1 >= length) break;
        uint8_t marker = bytes[at + 1];
        uint32_t end = at + 2;
        if (marker == 0x00 || marker == 0x01 || IsRestart(marker)) {   // outside a scan: stray
            at = end;
            continue;
        }
        if (marker != 0xD9) {
            if (length - at < 4) break;
            uint32_t segment = static_cast<uint32_t>(bytes[at + 2] << 8 | bytes[at + 3]);
            if (segment > length - at - 2) break;
            end = at + 2 + (segment < 2 ? 2 : segment);
            if (!*scans && segment >= 2) ReadSegment(marker, bytes + at + 4, segment - 2, frame);
            uint32_t data = segment < 2 ? 0 : segment - 2;
            if (marker == 0xC4 && tables->fault == nullptr) DefineTables(bytes + at + 4, data, tables);
            if (marker == 0xDA) {
                if (tables->fault == nullptr) UseTables(bytes + at + 4, data, frame->kind == 0xC2, tables);
                // The scan's data runs to the next marker that is neither a stuffed byte
                // nor a restart, or to the file's end.
                *scans = true;
                while (end + 1 < length &&
                       !(bytes[end] == 0xFF && bytes[end + 1] != 0 && bytes[end + 1] != 0xFF && !IsRestart(bytes[end + 1])))
                    ++end;
                if (end + 1 >= length) end = length;
            }
        }
        std::memmove(bytes + out, bytes + at, end - at);
        out += end - at;
        at = end;
        if (marker == 0xD9) return out;
        if (at >= length) break;
    }
    jpegState.cutShort = 1;
    bytes[out] = 0xFF;
    bytes[out + 1] = 0xD9;
    return out + 2;
}

// The frame as this viewer takes it: 0, or 100 with the reason noted.
int16_t TakeFrame(const Frame& frame, bool scans) {
    if (jpegState.cutShort && !scans) {
        NoteLoadReason("a JPEG cut short in its header");
        return LoadBadFile;
    }
    if (frame.kind == 0) {
        NoteLoadReason("not a JPEG this viewer reads: no frame header before its image data");
        return LoadBadFile;
    }
    uint8_t kind = frame.kind;
    jpegState.progressive = kind == 0xC2 || kind == 0xCA;
    jpegState.arithmetic = kind >= 0xC8;
    if (kind == 0xC3 || kind == 0xC7 || kind == 0xCB || kind == 0xCF || kind == 0xC5 || kind == 0xC6 || kind == 0xCD ||
        kind == 0xCE) {
        NoteLoadReason("a lossless or hierarchical JPEG, which this viewer does not show");
        return LoadBadFile;
    }
    if (jpegState.arithmetic) {
        NoteLoadReason("an arithmetic-coded JPEG, which the viewer in a web page does not show");
        return LoadBadFile;
    }
    if (frame.precision != 8) {
        NoteLoadReason("not a JPEG this viewer reads: samples of %u bits", frame.precision);
        return LoadBadFile;
    }
    if (frame.components != 1 && frame.components != 3 && frame.components != 4) {
        NoteLoadReason("not a JPEG this viewer reads: %u colour components", frame.components);
        return LoadBadFile;
    }
    if (frame.width == 0 || frame.height == 0 || frame.width > static_cast<uint32_t>(MaxImageWidth) || frame.height > 32767) {
        NoteLoadReason("a JPEG of %u x %u pixels (this viewer shows 1 to %d pixels across and down)", frame.width,
                       frame.height, MaxImageWidth);
        return LoadBadFile;
    }
    jpegState.image.width = static_cast<int16_t>(frame.width);
    jpegState.image.height = static_cast<int16_t>(frame.height);
    jpegState.components = frame.components;
    jpegState.grey = frame.components == 1;
    jpegState.inks = frame.components == 4;
    return LoadContinue;
}

}  // namespace

LoadStatus OpenJpeg(ReadBytesRoutine read) {
    CloseJpeg();
    jpegState.image.read = read;
    uint32_t length = 0;
    uint8_t* bytes = ReadWholeImageFile(read, 2, &length);
    if (bytes == nullptr) return NoteStbNoMemory("JPEG", "file");
    if (length < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        FarFree(bytes);
        NoteLoadReason("a JPEG cut short in its header");
        return LoadBadFile;
    }
    Frame frame;
    bool scans = false;
    HuffmanTables tables;
    uint32_t stream = WalkSegments(bytes, length, &frame, &scans, &tables);
    int16_t status = TakeFrame(frame, scans);
    if (status == LoadContinue && tables.fault == nullptr) picture = DecodeStbPicture(bytes, stream, jpegState.grey ? 1 : 3);
    FarFree(bytes);
    if (status != LoadContinue) return status;
    if (tables.fault != nullptr) {
        jpegState.image.failed = 1;
        NoteLoadReason("JPEG damaged: %s", tables.fault);
        return LoadContinue;
    }
    if (picture == nullptr) {
        if (StbOutOfMemory()) return NoteStbNoMemory("JPEG", "picture");
        // The size is known: the picture shows black, with the reason.
        jpegState.image.failed = 1;
        if (jpegState.cutShort) NoteLoadReason("JPEG cut short, and what it holds does not decode: %s", StbFailure());
        else NoteLoadReason("JPEG damaged: %s", StbFailure());
        return LoadContinue;
    }
    jpegState.started = 1;
    if (jpegState.cutShort) NoteLoadReason("JPEG cut short: the rows past its data are filled in");
    return LoadContinue;
}

int16_t DecodeJpegRow(uint8_t* target) {
    if (!jpegState.started || jpegState.image.nextRow >= jpegState.image.height) return 0;
    size_t rowBytes = static_cast<size_t>(jpegState.image.width) * (jpegState.grey ? 1 : 3);
    std::memcpy(target, picture + jpegState.image.nextRow * rowBytes, rowBytes);
    ++jpegState.image.nextRow;
    return 1;
}

void CloseJpeg() {
    FarFree(picture);
    picture = nullptr;
    jpegState = JpegState{};
}
