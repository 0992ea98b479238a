// LZW codes, the string table, rows and interlace of the GIF decoder.
#include <algorithm>
#include <random>

#include "decode/gif.h"
#include "tests/decode/gif_reference.h"
#include "image/colour.h"
#include "platform/testing.h"
#include "tests/decode/gif_helpers.h"

namespace {

using gifenc::Code;

std::vector<uint8_t> Data(const std::vector<Code>& codes, size_t blockSize = 255) {
    return gifenc::SubBlocks(gifenc::PackCodes(codes), blockSize);
}

class GifLzwTest : public MachineTest {};

// Hand-made code streams, minimum code size 2 (clear 4, end 5, 3-bit codes until entry 7
// is added, then 4 bits), each checked row by row.
struct StreamCase {
    const char* name;
    int width, height;
    std::vector<Code> codes;
    int16_t status;
    std::vector<uint8_t> pixels;   // the stored rows, top first
    uint16_t rowsDone;             // the current row after the load
};

TEST_F(GifLzwTest, HandMadeStreams) {
    const std::vector<StreamCase> cases = {
        {"clear code first, then literals", 3, 1, {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {5, 4}}, LoadDone, {1, 2, 3}, 1},
        {"no clear code at the start", 3, 1, {{1, 3}, {2, 3}, {3, 3}, {5, 4}}, LoadDone, {1, 2, 3}, 1},
        // 2, 1 (entry 6 = 2 1), then 7 = the next free code: 1 followed by its own first pixel.
        {"code equal to the next free code", 4, 1, {{4, 3}, {2, 3}, {1, 3}, {7, 3}, {5, 4}}, LoadDone, {2, 1, 1, 1}, 1},
        // 3, 1 (entry 6 = 3 1), 6 (entry 7 = 1 3; width 4), 7: strings cross the row ends.
        {"strings across rows", 2, 4, {{4, 3}, {3, 3}, {1, 3}, {6, 3}, {7, 4}, {5, 4}}, LoadDone, {3, 1, 3, 1, 1, 3, 0, 0}, 3},
        // A clear code in the middle empties the table: 6 is then the next free code again.
        {"clear code in the middle", 4, 1, {{4, 3}, {2, 3}, {4, 3}, {3, 3}, {0, 3}, {6, 3}, {5, 4}}, LoadDone, {2, 3, 0, 3}, 1},
        {"end code skips the rest", 2, 1, {{4, 3}, {1, 3}, {1, 3}, {5, 3}, {2, 3}, {2, 3}}, LoadDone, {1, 1}, 1},
        // Surplus pixels after the last row are dropped until the end code.
        {"more pixels than the image holds", 2, 1, {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}, {5, 4}}, LoadDone, {1, 2}, 1},
        // The padding after the last code reads as one more 4-bit code 0, then the data ends.
        {"data ends without an end code", 2, 3, {{4, 3}, {1, 3}, {2, 3}, {3, 3}}, LoadDone, {1, 2, 3, 0, 0, 0}, 2},
        // A damaged code ends the image data there; the rows before it stay.
        {"code above the next free code", 1, 2, {{4, 3}, {1, 3}, {7, 3}, {5, 3}}, LoadDone, {1, 0}, 1},
        {"next free code right after a clear code", 1, 2, {{4, 3}, {1, 3}, {4, 3}, {6, 3}, {5, 3}}, LoadDone, {1, 0}, 1},
        {"damaged code as the very first code", 2, 1, {{4, 3}, {6, 3}, {1, 3}, {5, 3}}, LoadDone, {}, 0},
        {"damaged code after the last row", 1, 1, {{4, 3}, {1, 3}, {7, 3}, {5, 3}}, LoadDone, {1}, 1},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetMachine();
        GifLoad load = LoadGif(GifAround(c.width, c.height, 2, 2, Data(c.codes)));
        EXPECT_EQ(load.status, c.status) << LoadStatusName(load.status);
        ASSERT_EQ(load.rows.size(), static_cast<size_t>(c.height));
        for (uint16_t y = 0; y < c.rowsDone; ++y) {
            std::vector<uint8_t> want(c.pixels.begin() + y * c.width, c.pixels.begin() + (y + 1) * c.width);
            EXPECT_EQ(load.rows[y], want) << "row " << y;
        }
        EXPECT_EQ(imageInfo.currentRow, c.rowsDone);
    }
}

TEST_F(GifLzwTest, DataCutShortInsideACode) {
    // Only the first data byte is there: the clear code, literal 1 (row 0), and two of
    // the three bits of the literal 2.
    std::vector<uint8_t> packed = gifenc::PackCodes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {5, 4}});
    std::vector<uint8_t> cut(packed.begin(), packed.begin() + 1);
    for (bool endOfFile : {false, true}) {
        SCOPED_TRACE(endOfFile ? "the file ends" : "the sub-blocks end");
        ResetMachine();
        std::vector<uint8_t> file = GifAround(1, 3, 2, 2, gifenc::SubBlocks(cut, 255, !endOfFile));
        if (endOfFile) file.pop_back();   // no trailer either
        GifLoad load = LoadGif(file);
        EXPECT_EQ(load.status, LoadDone) << LoadStatusName(load.status);
        ASSERT_EQ(load.rows.size(), 3u);
        EXPECT_EQ(load.rows[0], (std::vector<uint8_t>{1}));
        EXPECT_EQ(imageInfo.currentRow, 1);   // nothing after row 0 is stored
    }
}

TEST_F(GifLzwTest, MinimumCodeSizeAbove11Fails) {
    for (int size : {12, 13, 255}) {
        SCOPED_TRACE(size);
        ResetMachine();
        GifLoad load = LoadGif(GifAround(2, 1, 2, size, Data({{4, 3}, {5, 3}})));
        EXPECT_EQ(load.status, LoadFailed) << LoadStatusName(load.status);
    }
}

// An image of 8-bit literals, `delivered` pixels of it, then `tail`: 9-bit codes
// throughout, a clear code every 250 literals so that the width stays 9.
std::vector<uint8_t> LiteralImageData(int width, int delivered, const std::vector<Code>& tail) {
    std::vector<Code> codes = {{256, 9}};
    for (int i = 0; i < delivered; ++i) {
        if (i > 0 && i % 250 == 0) codes.push_back({256, 9});
        codes.push_back({static_cast<uint16_t>((i / width * 3 + i % width * 7) % 256), 9});
    }
    codes.insert(codes.end(), tail.begin(), tail.end());
    return Data(codes);
}

// Image data that ends in the middle of a row, however it ends: the rows before stand,
// the row cut short keeps its pixels and is colour 0 (display index 0, whatever index 0
// of the image reduces to) after them, in the memory block and in the work file alike.
TEST_F(GifLzwTest, DataEndingInsideARowKeepsItsPixelsAndColour0After) {
    struct Ending {
        const char* name;
        std::vector<Code> tail;
    };
    // 250 literals after the last clear code: the next free code is 507.
    const std::vector<Ending> endings = {
        {"code above the next free code", {{511, 9}, {5, 9}, {257, 9}}},
        {"next free code right after a clear code", {{256, 9}, {258, 9}, {257, 9}}},
        {"end code", {{257, 9}, {9, 9}}},
        {"data ends", {}},
    };
    const int width = 2000, height = 60, rowsDone = 7, cutAt = 1234;
    for (int16_t mode : {19, 18, 17}) {   // 18 and 17: 16 and 2 colours, the 256 are reduced
        for (const char* memory : {"", "100"}) {   // 100 KB: no block for the rows, the work file
            for (const Ending& ending : endings) {
                SCOPED_TRACE(testing::Message() << ending.name << ", mode " << mode << (*memory ? ", work file" : ""));
                ResetMachine();
                if (*memory) PlatformConfigureForTest("MEMORY_KB", memory);
                std::vector<uint8_t> file =
                    GifAround(width, height, 8, 8, LiteralImageData(width, rowsDone * width + cutAt, ending.tail));
                file[13] = file[14] = file[15] = 0xFF;   // colour 0 is white: it reduces to no black
                GifLoad load = LoadGif(file, mode);
                ASSERT_EQ(load.status, LoadDone) << LoadStatusName(load.status);
                EXPECT_EQ(rowStore.memoryBlock == nullptr, *memory != 0);
                EXPECT_EQ(imageInfo.currentRow, rowsDone);
                ASSERT_EQ(load.rows.size(), static_cast<size_t>(height));
                for (int y = 0; y <= rowsDone; ++y) {
                    int delivered = y < rowsDone ? width : cutAt;
                    std::vector<uint8_t> want(width, 0);
                    for (int x = 0; x < delivered; ++x) want[x] = static_cast<uint8_t>((y * 3 + x * 7) % 256);
                    ReduceRowColours(want.data(), static_cast<int16_t>(delivered));
                    ASSERT_EQ(load.rows[y], want) << "row " << y;
                }
                uint8_t zero = 0;
                ReduceRowColours(&zero, 1);
                if (mode == 17) {
                    EXPECT_NE(zero, 0) << "the test needs colour 0 to reduce to another index";
                }
            }
        }
    }
}

TEST_F(GifLzwTest, CodeWidthGrowsAfterEntry511AndStopsAt12) {
    gifState.codeWidth = 9;
    ResetLzwTable(256);
    EXPECT_EQ(gifState.nextCode, 258);
    EXPECT_EQ(LzwLength(255), 1);
    EXPECT_EQ(LzwFirstPixel(255), 255);
    while (gifState.nextCode < 511) AddLzwEntry(1, 2);
    EXPECT_EQ(gifState.codeWidth, 9);
    AddLzwEntry(1, 2);   // entry 511
    EXPECT_EQ(gifState.nextCode, 512);
    EXPECT_EQ(gifState.codeWidth, 10);
    while (gifState.nextCode < 2047) AddLzwEntry(1, 2);
    EXPECT_EQ(gifState.codeWidth, 11);
    AddLzwEntry(1, 2);
    EXPECT_EQ(gifState.codeWidth, 12);
    while (gifState.nextCode < 4096) AddLzwEntry(1, 2);
    EXPECT_EQ(gifState.codeWidth, 12);
    AddLzwEntry(1, 2);   // the table is full: nothing is added
    EXPECT_EQ(gifState.nextCode, 4096);
    EXPECT_EQ(gifState.codeWidth, 12);
    // Entry 258 is "2 1": the previous string followed by the first pixel of the code.
    EXPECT_EQ(LzwLength(258), 2);
    EXPECT_EQ(LzwLastPixel(258), 1);
    EXPECT_EQ(LzwFirstPixel(258), 2);
    EXPECT_EQ(LzwLength(258), 2);
}

// A code read whole across byte and sub-block boundaries, least significant bit first.
TEST_F(GifLzwTest, CodeStraddlesTwoSubBlocks) {
    std::vector<uint8_t> data = {1, 0xAB, 1, 0xCD, 2, 0x12, 0x34, 0};   // blocks of 1, 1 and 2 bytes
    PlaceGif(data);
    ASSERT_EQ(OpenImageFile(), 0);
    EXPECT_EQ(ReadGifCode(12), 0xDAB);
    EXPECT_EQ(ReadGifCode(4), 0xC);
    EXPECT_EQ(ReadGifBits(4), 0x2);
    EXPECT_EQ(ReadGifCode(9), 0x141);   // 0x1 then 0x34's low 5 bits 10100
    EXPECT_EQ(ReadGifCode(3), 0x1);     // 0x34 >> 5
    EXPECT_EQ(ReadGifCode(1), -1);      // the terminator
    EXPECT_EQ(ReadGifBits(1), -1);
}

TEST_F(GifLzwTest, ReadsEndAtTheTerminatorAndStayEnded) {
    std::vector<uint8_t> data = {1, 0x0F, 0, 1, 0xFF, 0};
    PlaceGif(data);
    ASSERT_EQ(OpenImageFile(), 0);
    EXPECT_EQ(ReadGifBits(2), 3);
    EXPECT_EQ(ReadGifBits(8), -1);   // 6 bits left, then the terminator
    EXPECT_EQ(ReadGifBits(2), -1);   // and from then on every read
    EXPECT_EQ(ReadGifDataByte(), -1);
}

TEST_F(GifLzwTest, SkipGifSubBlocksConsumesUpToTheTerminator) {
    std::vector<uint8_t> data = {3, 1, 2, 3, 2, 4, 5, 0, 0x3B};
    PlaceGif(data);
    ASSERT_EQ(OpenImageFile(), 0);
    EXPECT_EQ(ReadGifDataByte(), 1);
    SkipGifSubBlocks();
    gifState.dataEnded = 0;
    EXPECT_EQ(ReadImageByte(), 0x3B);
}

// Files of our encoder, compared with the pixels they were made from.
TEST_F(GifLzwTest, EncodedImagesDecodeToTheirPixels) {
    struct Case {
        const char* name;
        int width, height, bits;
        gifenc::Options options;
        int pattern;   // 0 noise, 1 long runs, 2 the photo-like shading
    };
    gifenc::Options plain, interlaced, tinyBlocks, noClear, noClearInterlaced;
    interlaced.interlaced = true;
    tinyBlocks.subBlockSize = 1;
    noClear.clearWhenFull = false;
    noClearInterlaced.clearWhenFull = false;
    noClearInterlaced.interlaced = true;
    gifenc::Options threeByteBlocks;
    threeByteBlocks.subBlockSize = 3;
    const std::vector<Case> cases = {
        {"noise, 256 colours", 200, 100, 8, plain, 0},
        {"noise, 256 colours, 1-byte sub-blocks", 61, 37, 8, tinyBlocks, 0},
        {"noise, 3-byte sub-blocks", 50, 20, 5, threeByteBlocks, 0},
        {"long strings, 16 wide", 16, 200, 2, plain, 1},
        {"long runs, 2 colours", 300, 100, 1, plain, 1},
        {"12-bit codes after the table fills, no clear code", 300, 200, 8, noClear, 0},
        {"full table, 2 colours, no clear code", 517, 120, 1, noClear, 0},
        {"interlaced noise", 40, 37, 4, interlaced, 0},
        {"interlaced, no clear code", 123, 77, 8, noClearInterlaced, 0},
        {"photo, 16 colours", 320, 200, 4, plain, 2},
        {"widest row", 2046, 3, 8, plain, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetMachine();
        gifenc::Image image = c.pattern == 0 ? NoiseImage(c.width, c.height, c.bits)
                                             : gifenc::PhotoLike(c.width, c.height, c.bits);
        if (c.pattern == 1) {
            for (size_t i = 0; i < image.pixels.size(); ++i)
                image.pixels[i] = static_cast<uint8_t>((i / 37) % (1u << c.bits));
        }
        GifLoad load = LoadGif(gifenc::Encode(image, c.options));
        ASSERT_EQ(load.status, LoadDone) << LoadStatusName(load.status);
        ASSERT_EQ(load.rows.size(), static_cast<size_t>(c.height));
        int wrong = 0;
        for (int y = 0; y < c.height && wrong < 3; ++y) {
            if (load.rows[y] != RowOf(image, y)) {
                ADD_FAILURE() << "row " << y << " differs";
                ++wrong;
            }
        }
        if (!c.options.clearWhenFull) {
            EXPECT_EQ(gifState.nextCode, 4096);
            EXPECT_EQ(gifState.codeWidth, 12);
        }
    }
}

// The batch loop and DecodeGifCode, one code per call, give the same rows and end state.
TEST_F(GifLzwTest, BatchLoopMatchesCodeByCode) {
    gifenc::Options interlaced, tiny, noClear;
    interlaced.interlaced = true;
    tiny.subBlockSize = 2;
    noClear.clearWhenFull = false;
    const std::vector<std::pair<gifenc::Image, gifenc::Options>> files = {
        {NoiseImage(97, 61, 8), interlaced}, {NoiseImage(33, 20, 3), tiny},
        {gifenc::PhotoLike(300, 90, 1), noClear}, {gifenc::PhotoLike(250, 80, 4), {}}};
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        std::vector<uint8_t> bytes = gifenc::Encode(files[i].first, files[i].second);
        ResetMachine();
        GifLoad batched = LoadGif(bytes);
        ASSERT_EQ(batched.status, LoadDone);
        GifState afterBatches = gifState;
        uint16_t rowAfterBatches = imageInfo.currentRow;
        ResetMachine();
        ASSERT_EQ(StartGifByHand(bytes), LoadContinue);
        int calls = 0;
        while (gifState.endFlag == 0 && calls++ < 1000000)
            ASSERT_EQ(DecodeGifCode(gifState.minimumCodeSize, imageInfo.height), 1);
        EXPECT_EQ(imageInfo.currentRow, rowAfterBatches);
        EXPECT_EQ(gifState.pass, afterBatches.pass);
        EXPECT_EQ(gifState.nextCode, afterBatches.nextCode);
        EXPECT_EQ(gifState.codeWidth, afterBatches.codeWidth);
        EXPECT_EQ(gifState.code, afterBatches.code);
        for (int y = 0; y < imageInfo.height; ++y) {
            const uint8_t* row = rowStore.memoryBlock + StoreSignatureLength + y * imageInfo.rowLength;
            ASSERT_EQ(std::vector<uint8_t>(row, row + imageInfo.rowLength), batched.rows[y]) << "row " << y;
        }
    }
}

// Rows arrive in the four passes; each completed row moves the current row on.
TEST_F(GifLzwTest, InterlacedRowOrder) {
    const std::vector<std::vector<uint16_t>> orders = {
        {0}, {0, 1}, {0, 2, 1}, {0, 2, 1, 3}, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}};
    for (const std::vector<uint16_t>& order : orders) {
        int height = static_cast<int>(order.size());
        SCOPED_TRACE(height);
        ResetMachine();
        // One pixel per row, its value the row's place in the file: 8-bit roots only.
        std::vector<Code> codes = {{256, 9}};
        for (int i = 0; i < height; ++i) codes.push_back({static_cast<uint16_t>(i + 1), 9});
        codes.push_back({257, 9});
        ASSERT_EQ(StartGifByHand(GifAround(1, height, 8, 8, Data(codes), true)), LoadContinue);
        std::vector<uint16_t> seen;
        for (int step = 0; step < 40 && gifState.endFlag == 0; ++step) {
            uint16_t row = imageInfo.currentRow;
            ASSERT_EQ(DecodeGifCode(gifState.minimumCodeSize, imageInfo.height), 1);
            if (gifState.endFlag == 0) seen.push_back(row);
        }
        EXPECT_EQ(seen, order);
        EXPECT_GE(imageInfo.currentRow, height);
        std::vector<std::vector<uint8_t>> rows;
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = rowStore.memoryBlock + StoreSignatureLength + y;
            rows.push_back({*row});
        }
        for (int i = 0; i < height; ++i) EXPECT_EQ(rows[order[i]][0], i + 1) << "row " << order[i];
    }
}

// A batch covers 25 row positions, or stops where a new pass begins at the top.
TEST_F(GifLzwTest, BatchesStopAfter25RowsOrAtANewPass) {
    gifenc::Image image = NoiseImage(8, 40, 8);
    gifenc::Options interlaced;
    interlaced.interlaced = true;
    PrepareGifLoad(gifenc::Encode(image, interlaced));
    struct Step {
        int16_t status;
        uint16_t row;
    };
    // Rows 0, 8, 16, 24; 32 then pass 1 from row 4; 4 .. 28; 36 then pass 2 from row 2; ...
    const std::vector<Step> steps = {{LoadContinue, 32}, {LoadContinue, 4}, {LoadContinue, 36},
                                     {LoadContinue, 2},  {LoadContinue, 30}, {LoadContinue, 1},
                                     {LoadContinue, 27}, {LoadDone, 41}};
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        int16_t status = DecodeNextBatch();
        EXPECT_EQ(status, steps[i].status) << LoadStatusName(status);
        EXPECT_EQ(imageInfo.currentRow, steps[i].row);
        if (status != LoadContinue) break;
    }
    for (int y = 0; y < 40; ++y) {
        const uint8_t* row = rowStore.memoryBlock + StoreSignatureLength + y * 8;
        EXPECT_EQ(std::vector<uint8_t>(row, row + 8), RowOf(image, y)) << "row " << y;
    }
}

TEST_F(GifLzwTest, PlainBatchesAdvance25Rows) {
    gifenc::Image image = NoiseImage(3, 60, 8);
    PrepareGifLoad(gifenc::Encode(image));
    EXPECT_EQ(DecodeNextBatch(), LoadContinue);
    EXPECT_GE(imageInfo.currentRow, 25);
    EXPECT_LE(imageInfo.currentRow, 26);   // a code may finish one more row of 3 pixels
    uint16_t first = imageInfo.currentRow;
    EXPECT_EQ(DecodeNextBatch(), LoadContinue);
    EXPECT_GE(imageInfo.currentRow, first + 25);
    EXPECT_EQ(DecodeNextBatch(), LoadDone);
    EXPECT_EQ(imageInfo.currentRow, 60);
}

}  // namespace

namespace {

// The batch rule written out over DecodeGifCode, one code per call: leave at 25 row
// positions, at the end, on a failure, or when a new pass begins above the start.
int16_t BatchOfSingleCodes() {
    int16_t result = LoadContinue;
    uint16_t start = imageInfo.currentRow;
    while (imageInfo.currentRow < static_cast<uint16_t>(start + 25)) {
        if (gifState.endFlag) break;
        if (DecodeGifCode(gifState.minimumCodeSize, imageInfo.height) == 0) {
            result = LoadFailed;
            gifState.endFlag = 1;
            break;
        }
        if (static_cast<int16_t>(imageInfo.currentRow) < static_cast<int16_t>(start)) break;
    }
    if (gifState.endFlag && result == LoadContinue) result = LoadDone;
    return result;
}

// The rows stored so far, in the order they arrive, up to the current row and pass.
std::vector<std::vector<uint8_t>> RowsStoredSoFar(int width, int height, bool interlaced) {
    std::vector<std::vector<uint8_t>> rows;
    for (uint16_t pass = 0; pass < (interlaced ? 4 : 1); ++pass) {
        uint16_t first = interlaced ? InterlaceStart[pass] : 0, step = interlaced ? InterlaceStep[pass] : 1;
        for (int y = first; y < height; y += step) {
            if (pass == gifState.pass && y >= imageInfo.currentRow) return rows;
            const uint8_t* row = rowStore.memoryBlock + StoreSignatureLength + y * width;
            rows.emplace_back(row, row + width);
        }
    }
    return rows;
}

// The file loaded in batches, and again by the batch rule over single DecodeGifCode
// calls: the same statuses, stopping rows and stored rows.
void ExpectBatchesMatchSingleCodes(const std::vector<uint8_t>& file, int width, int height, bool interlaced) {
    ResetMachine();
    PrepareGifLoad(file);
    std::vector<std::pair<int16_t, uint16_t>> batched, single;
    for (int16_t status = LoadContinue; status == LoadContinue && batched.size() < 100000;) {
        status = DecodeNextBatch();
        batched.push_back({status, imageInfo.currentRow});
    }
    std::vector<std::vector<uint8_t>> batchedRows = RowsStoredSoFar(width, height, interlaced);

    ResetMachine();
    ASSERT_EQ(StartGifByHand(file), LoadContinue);
    loadBatchRows = 25;
    for (int16_t status = LoadContinue; status == LoadContinue && single.size() < 100000;) {
        status = BatchOfSingleCodes();
        single.push_back({status, imageInfo.currentRow});
    }
    ASSERT_EQ(batched, single);
    ASSERT_EQ(batchedRows, RowsStoredSoFar(width, height, interlaced));
}

// Damaged, cut and random image data: the batch loop gives the same statuses, stopping
// rows and stored rows as the batch rule over single DecodeGifCode calls.
TEST_F(GifLzwTest, BatchLoopMatchesCodeByCodeOnDamagedData) {
    std::mt19937 random(11);
    for (int round = 0; round < 1500; ++round) {
        int width = 1 + static_cast<int>(random() % (random() % 4 ? 40 : 600));
        int height = 1 + static_cast<int>(random() % 60), bits = 1 + static_cast<int>(random() % 8);
        gifenc::Options options;
        options.interlaced = random() % 2;
        options.subBlockSize = 1 + random() % 255;
        options.clearWhenFull = random() % 2;
        gifenc::Image image = random() % 2 ? NoiseImage(width, height, bits, random())
                                           : gifenc::PhotoLike(width, height, bits);
        std::vector<uint8_t> file = gifenc::Encode(image, options);
        size_t data = 13 + 3 * (size_t{1} << bits) + 11;   // the first sub-block's length byte
        switch (random() % 3) {
        case 0:   // a few bits flipped
            for (int k = random() % 6; k > 0; --k) file[data + 1 + random() % (file.size() - data - 1)] ^= 1u << (random() % 8);
            break;
        case 1:   // random sub-blocks, mostly codes of any value, with any minimum code size
            file.resize(data);
            file[data - 1] = static_cast<uint8_t>(random() % 12);
            for (int blocks = random() % 12; blocks > 0; --blocks) {
                size_t length = 1 + random() % 255;
                file.push_back(static_cast<uint8_t>(length));
                for (size_t j = 0; j < length; ++j) file.push_back(random() % 3 ? static_cast<uint8_t>(random()) : 0);
            }
            if (random() % 2) file.push_back(0);
            break;
        default:
            break;
        }
        if (random() % 4 == 0 && file.size() > data) file.resize(data + random() % (file.size() - data));   // cut short
        SCOPED_TRACE(testing::Message() << "round " << round);

        ExpectBatchesMatchSingleCodes(file, width, height, options.interlaced);
        if (HasFatalFailure()) return;
    }
}

// Strings that grow by one pixel each code (every code the next free one), up to the
// longest the table holds, across rows of every kind of width: the batch loop unwinds
// a string that covers several row ends at once.
TEST_F(GifLzwTest, BatchLoopMatchesCodeByCodeOnStringsUpToTheLongest) {
    struct Case {
        int width;
        unsigned lastCode;
    };
    for (const Case& c : std::vector<Case>{{2046, 4095}, {2045, 4095}, {16, 900}, {1, 255}, {7, 4095}}) {
        SCOPED_TRACE(testing::Message() << c.width << " wide, codes up to " << c.lastCode);
        // Minimum code size 2: literal 1, then 6, 7, ... each the previous string and
        // its own first pixel; the width grows as each power of two is reached.
        std::vector<Code> codes = {{4, 3}, {1, 3}};
        uint32_t pixels = 1;
        for (unsigned code = 6; code <= c.lastCode; ++code) {
            uint8_t width = 1;
            while ((1u << width) <= code) ++width;
            codes.push_back({static_cast<uint16_t>(code), width});
            pixels += code - 4;
        }
        codes.push_back({5, 12});
        int height = static_cast<int>((pixels + c.width - 1) / c.width);
        if (height > 32767) height = 32767;
        std::vector<uint8_t> file = GifAround(c.width, height, 2, 2, Data(codes));
        ExpectBatchesMatchSingleCodes(file, c.width, height, false);
        if (HasFatalFailure()) return;
        int rows = std::min<int>(height, static_cast<int>(pixels / c.width));
        EXPECT_EQ(imageInfo.currentRow, rows);
        std::vector<uint8_t> ones(c.width, 1);
        for (int y = 0; y < rows; ++y) {
            const uint8_t* row = rowStore.memoryBlock + StoreSignatureLength + static_cast<size_t>(y) * c.width;
            ASSERT_EQ(std::vector<uint8_t>(row, row + c.width), ones) << "row " << y;
        }
    }
}

}  // namespace
