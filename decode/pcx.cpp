// PCX data: the run-length decoding of the plane lines, batch by batch, and each
// finished scan line turned into a row of one byte a pixel.
#include "decode/pcx.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "decode/unpack.h"
#include "image/image.h"
#include "image/row_sink.h"
#include "image/image_file.h"
#include "image/row_store.h"
#include "image/true_colour.h"
#include "image/video_mode.h"
#include "platform/dos.h"

PcxHeader pcxHeader;
PcxState pcxState;

namespace {

// The decoded scan line of a true-colour image: three planes of the width, too long
// for the row buffer.
std::vector<uint8_t> trueColourLines;

}  // namespace

void ResetPcxState() {
    pcxHeader = PcxHeader{};
    pcxState = PcxState{};
    trueColourLines.clear();
}

namespace {

uint8_t* ScanLine() {
    return pcxState.unpack == PcxTrueColour ? trueColourLines.data() : rowBuffer + RowImageHeader;
}

// The data from its first byte, at the first row.
void StartPcxData() {
    if (pcxState.unpack == PcxTrueColour && trueColourLines.size() != pcxState.scanLineTotal + 64u)
        trueColourLines.assign(pcxState.scanLineTotal + 64u, 0);
    pcxState.plane = 0;
    pcxState.column = 0;
    pcxState.lineBytes = 0;
    imageInfo.currentRow = 0;
    // The data is read ahead a whole window at a time; the bytes each row takes, and
    // so the rows, are the same for any chunk size.
    FillImageWindow(PcxHeaderBytes, ReadWindowSize);
}

}  // namespace

void RewindPcxDecoder() { StartPcxData(); }

namespace {

constexpr std::array<std::array<uint8_t, 4>, 256> MakePlaneSpread() {
    std::array<std::array<uint8_t, 4>, 256> table{};
    for (int value = 0; value < 256; ++value) {
        for (int n = 0; n < 8; ++n) {
            if (value & (0x80 >> n)) table[value][n / 2] |= static_cast<uint8_t>(n % 2 == 0 ? 0x80 : 0x08);
        }
    }
    return table;
}

}  // namespace

const std::array<std::array<uint8_t, 4>, 256> PlaneSpreadTable = MakePlaneSpread();

namespace {



// The data decoder's copy of the image file's window, in locals while a batch runs.
struct PcxInput {
    const uint8_t* data;
    uint16_t held;
    uint16_t position;
};

// The next chunk of data from the image file; false when it has ended.
bool RefillInput(PcxInput& input) {
    imageFile.position = input.held;
    input.held = NextImageWindow();
    input.position = 0;
    return input.held != 0;
}

inline bool NextByte(PcxInput& input, uint8_t& byte) {
    if (input.position >= input.held && !RefillInput(input)) return false;
    byte = input.data[input.position++];
    return true;
}

// One run item: a byte with its two top bits set gives the count of the byte behind
// it (0 to 63); any other byte stands for itself. Plain lines hold only such bytes.
inline bool NextRun(PcxInput& input, bool encoded, uint8_t& value, uint16_t& count) {
    uint8_t byte;
    if (!NextByte(input, byte)) return false;
    count = 1;
    if (encoded && (byte & 0xC0) == 0xC0) {
        count = byte & 0x3F;
        if (!NextByte(input, byte)) return false;
    }
    value = byte;
    return true;
}

// Entry v: 16 bytes of v, the block a run of v is written in.
constexpr std::array<std::array<uint8_t, 16>, 256> MakeRunFill() {
    std::array<std::array<uint8_t, 16>, 256> table{};
    for (int value = 0; value < 256; ++value) {
        for (auto& byte : table[value]) byte = static_cast<uint8_t>(value);
    }
    return table;
}
alignas(16) constexpr std::array<std::array<uint8_t, 16>, 256> RunFillTable = MakeRunFill();

// Bit k set when byte k of the 64 has both top bits set.
inline uint64_t RunByteMask(const uint8_t* bytes) {
#if defined(__SSE2__)
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
        // Bit 7 of each byte and its bit 6 moved up: a 16-bit shift keeps within bytes
        // there, as bit 7 of the low byte comes from its own bit 6.
        __m128i both = _mm_and_si128(block, _mm_slli_epi16(block, 1));
        mask |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(both))) << (16 * k);
    }
    return mask;
#else
    uint64_t mask = 0;
    for (int k = 0; k < 64; ++k) mask |= static_cast<uint64_t>((bytes[k] & 0xC0) == 0xC0) << k;
    return mask;
#endif
}

PcxInput InputFromState() { return PcxInput{imageFile.buffer, imageFile.held, imageFile.position}; }

void InputToState(const PcxInput& input) {
    imageFile.held = input.held;
    imageFile.position = input.position;
    imageFile.cursor = imageFile.buffer + input.position;
}

}  // namespace

void PlanesToNibbles(uint16_t count, uint8_t* target, const uint8_t* source) {
    uint16_t groups = count / 4;
    const uint8_t* plane0 = source;
    const uint8_t* plane1 = source + groups;
    const uint8_t* plane2 = source + 2 * groups;
    const uint8_t* plane3 = source + 3 * groups;
    for (uint16_t j = 0; j < groups; ++j) {
        // Each entry holds its bits at bit 3 of their nibbles; shifting by 3 - k puts
        // plane k's bit at bit k without leaving the nibble.
        uint32_t spread0, spread1, spread2, spread3;
        std::memcpy(&spread0, PlaneSpreadTable[plane0[j]].data(), 4);
        std::memcpy(&spread1, PlaneSpreadTable[plane1[j]].data(), 4);
        std::memcpy(&spread2, PlaneSpreadTable[plane2[j]].data(), 4);
        std::memcpy(&spread3, PlaneSpreadTable[plane3[j]].data(), 4);
        uint32_t packed = spread3 | spread2 >> 1 | spread1 >> 2 | spread0 >> 3;
        std::memcpy(target + 4 * j, &packed, 4);
    }
}

int16_t SplitNibbles(uint8_t* target, const uint8_t* source) {
    UnpackNibbles(source, pcxHeader.bytesPerLine, target);
    return 0;
}

LoadStatus FinishPcxRow() {
    uint8_t* line = ScanLine();
    if (pcxState.unpack == PcxTrueColour) {
        const uint8_t* red = line;
        const uint8_t* green = line + pcxState.planeStride;
        const uint8_t* blue = line + 2 * pcxState.planeStride;
        uint8_t* rgb = trueColourRow;
        for (int16_t x = 0; x < imageInfo.width; ++x, rgb += 3) {
            rgb[0] = red[x];
            rgb[1] = green[x];
            rgb[2] = blue[x];
        }
        return DeliverRow(trueColourRow, static_cast<uint16_t>(imageInfo.width), RowInOrder) ? LoadContinue : LoadFailed;
    }
    uint8_t* scratch = scratchBuffer + RowImageHeader;
    uint16_t rowBytes = imageInfo.fileRowBytes;
    uint8_t* image = scratchBuffer;
    switch (pcxState.unpack) {
    case PcxBits1:
        UnpackBits(line, rowBytes, scratch);
        break;
    case PcxBits2:
        UnpackCrumbs(line, static_cast<uint16_t>((imageInfo.width + 3) / 4), scratch);
        break;
    case PcxNibbles:
        SplitNibbles(scratch, line);
        break;
    case PcxPlanes: {
        // Two or three planes: the planes a file lacks count as zero.
        uint16_t present = static_cast<uint16_t>(pcxHeader.planes * pcxState.planeStride);
        uint16_t all = static_cast<uint16_t>(4 * pcxState.planeStride);
        if (present < all) std::memset(line + present, 0, all - present);
        PlanesToNibbles(rowBytes, scratch, line);
        UnpackNibbles(scratch, rowBytes, line);
        image = rowBuffer;
        break;
    }
    default:
        image = rowBuffer;
        break;
    }
    return DeliverRow(image + RowImageHeader, imageInfo.rowLength, RowInOrder) ? LoadContinue : LoadFailed;
}

LoadStatus DecodePcxBatch(uint16_t rows) {
    // The hot loop works on copies of the state and writes them back at the end.
    PcxInput input = InputFromState();
    const bool encoded = pcxHeader.encoding != 0;
    const uint16_t bytesPerLine = pcxHeader.bytesPerLine;
    const uint16_t stride = pcxState.planeStride;
    // Places in the scan line in 32 bits: three true-colour planes pass 65535 bytes.
    const uint32_t total = pcxState.scanLineTotal;
    const uint16_t lastPlane = static_cast<uint16_t>(pcxHeader.planes - 1);
    uint8_t* line = ScanLine();
    uint16_t plane = pcxState.plane;
    uint16_t column = pcxState.column;
    uint16_t lineBytes = pcxState.lineBytes;
    uint32_t base = static_cast<uint32_t>(plane) * stride;

    const uint16_t stop = static_cast<uint16_t>(imageInfo.currentRow + rows);
    while (imageInfo.currentRow < stop) {
        // The short way for the items that lie wholly inside the plane line and inside
        // the scan-line total, read from the input at hand: they only place bytes.
        uint32_t at = base + column;
        if (at < total) {
            uint16_t left = static_cast<uint16_t>(bytesPerLine - lineBytes);
            uint32_t room = total - at;
            uint16_t fits = static_cast<uint16_t>(left < room ? left : room);   // items of fewer bytes than this
            const uint8_t* data = input.data;
            uint16_t position = input.position;
            const uint16_t held = input.held;
            uint16_t placed = 0;
            // Far from the end of the room, bytes are written in whole 16-byte blocks:
            // what lands beyond an item lies inside the room, where the rest of this
            // plane line is placed before the row is finished (or the load fails).
            if (!encoded) {
                // Every byte is an item of one byte: the stretch up to the last byte
                // before either end, copied as it stands.
                int32_t bytes = std::min<int32_t>(held - 1 - position, fits - 1 - placed);
                if (bytes > 0) {
                    std::memcpy(line + at, data + position, static_cast<size_t>(bytes));
                    placed = static_cast<uint16_t>(bytes);
                    position = static_cast<uint16_t>(position + bytes);
                }
            }
            // Encoded lines 64 input bytes at a time, the first of them an item's first
            // byte. Of each block of bytes with both top bits set, the first, third, ...
            // are counts of runs and the others their values; so the count bytes are
            // known from a mask of such bytes before any item is read, and the bytes
            // between one run and the next are single bytes. A stretch of them may
            // reach 15 bytes beyond the 64 when copied in 16-byte blocks, and a run's
            // value follow its count there; both lie in the input at hand. One stretch
            // and one run write at most 128 bytes from where they begin, so within 128
            // bytes of the end of the room the items go the careful way below.
            const int32_t limit = fits - 128;
            while (encoded && position + 80 <= held && placed < limit) {
                const uint8_t* items = data + position;
                const uint64_t marks = RunByteMask(items);
                const uint64_t even = 0x5555555555555555u;
                const uint64_t blockStarts = marks & ~(marks << 1);
                // Adding its first bit clears a block and nothing else, so the bits the
                // sum clears are those of the blocks that begin at an even byte.
                const uint64_t evenBlocks = marks & ~((blockStarts & even) + marks);
                uint64_t runs = (evenBlocks & even) | (marks & ~evenBlocks & ~even);
                uint8_t* target = line + at;
                uint32_t out = placed;
                uint32_t done = 0;   // bytes of the 64 taken
                while (runs != 0) {
                    if (static_cast<int32_t>(out) >= limit) break;
                    uint32_t run = static_cast<uint32_t>(std::countr_zero(runs));
                    uint32_t singles = run - done;
                    std::memcpy(target + out, items + done, 16);   // also when there are none
                    for (uint32_t k = 16; k < singles; k += 16) std::memcpy(target + out + k, items + done + k, 16);
                    out += singles;
                    uint32_t count = items[run] & 0x3Fu;
                    const uint8_t* fill = RunFillTable[items[run + 1]].data();
                    std::memcpy(target + out, fill, 16);
                    for (uint32_t k = 16; k < count; k += 16) std::memcpy(target + out + k, fill, 16);
                    out += count;
                    done = run + 2;
                    runs &= runs - 1;
                }
                if (runs == 0 && done < 64 && static_cast<int32_t>(out) < limit) {
                    uint32_t singles = 64 - done;
                    for (uint32_t k = 0; k < singles; k += 16) std::memcpy(target + out + k, items + done + k, 16);
                    out += singles;
                    done = 64;
                }
                placed = static_cast<uint16_t>(out);
                position = static_cast<uint16_t>(position + done);
                if (runs != 0) break;
            }
            // Then item by item, without branches on the kind of item: a single byte
            // is a run of one of itself.
            const uint32_t runMark = encoded ? 0xC0 : 0x100;   // plain lines have no runs
            while (position + 1 < held) {
                uint32_t byte = data[position];
                uint32_t next = data[position + 1];
                uint32_t run = byte >= runMark ? 1 : 0;
                uint32_t count = run ? byte & 0x3F : 1;
                uint32_t value = run ? next : byte;
                if (placed + (count <= 8 ? 8 : (count + 7) & ~7u) >= fits) break;
                uint64_t fill = value * 0x0101010101010101u;
                uint8_t* target = line + at + placed;
                std::memcpy(target, &fill, 8);
                for (uint32_t i = 8; i < count; i += 8) std::memcpy(target + i, &fill, 8);
                placed = static_cast<uint16_t>(placed + count);
                position = static_cast<uint16_t>(position + 1 + run);
            }
            // Near its end, byte by byte.
            while (position + 1 < held) {
                uint8_t byte = data[position];
                if (!encoded || (byte & 0xC0) != 0xC0) {
                    if (placed + 1 >= fits) break;
                    line[at + placed] = byte;
                    ++placed;
                    ++position;
                } else {
                    uint16_t count = byte & 0x3F;
                    if (placed + count >= fits) break;
                    uint8_t value = data[position + 1];
                    for (uint16_t i = 0; i < count; ++i) line[at + placed + i] = value;
                    placed = static_cast<uint16_t>(placed + count);
                    position = static_cast<uint16_t>(position + 2);
                }
            }
            input.position = position;
            column = static_cast<uint16_t>(column + placed);
            lineBytes = static_cast<uint16_t>(lineBytes + placed);
        }

        uint8_t value;
        uint16_t count;
        // The rows the data never reached show as colour 0, as the rows of every format do.
        if (!NextRun(input, encoded, value, count)) return EndRowsAtData("PCX");
        while (count != 0) {
            // The part of the run that falls into this plane line; of it, the bytes
            // beyond the scan-line total are dropped.
            uint16_t left = static_cast<uint16_t>(bytesPerLine - lineBytes);
            uint16_t n = count < left ? count : left;
            uint32_t at = base + column;
            if (at < total) {
                uint32_t room = total - at;
                uint16_t placed = static_cast<uint16_t>(n < room ? n : room);
                if (placed == 1) {
                    line[at] = value;
                } else {
                    std::memset(line + at, value, placed);
                }
                column = static_cast<uint16_t>(column + placed);
            }
            lineBytes = static_cast<uint16_t>(lineBytes + n);
            count = static_cast<uint16_t>(count - n);
            if (lineBytes != bytesPerLine) continue;

            lineBytes = 0;
            column = 0;
            if (plane < lastPlane) {
                ++plane;
                base += stride;
                continue;
            }
            plane = 0;
            base = 0;
            int16_t result = FinishPcxRow();
            if (result != LoadContinue) return result;
            ++imageInfo.currentRow;
            if (imageInfo.currentRow >= imageInfo.height) return LoadDone;   // the rest of the run is dropped
        }
    }
    InputToState(input);
    pcxState.plane = plane;
    pcxState.column = column;
    pcxState.lineBytes = lineBytes;
    return LoadContinue;
}
