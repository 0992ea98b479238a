// The row store: memory block and work file, batch appends, the read window.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "load/load.h"
#include "image/image_file.h"
#include "image/row_store.h"
#include "image/video_mode.h"
#include "platform/dos.h"
#include "platform/testing.h"
#include "platform/graph.h"
#include "shell/viewer.h"
#include "tests/image/colour_images.h"
#include "tests/support.h"
#include "tools/gif_encoder.h"

namespace {

// Drives the store in the order a load does: Open sizes it and starts the work file, StoreRows or
// StoreRowAt fills it, SwitchToReading turns it round, and FetchStoredRow gives the rows back for
// comparison. LoadIntoStore replaces these steps with a complete LoadImage. The state sits in
// globals such as imageInfo, displayInfo and rowStore, so a test that runs through several
// configurations resets the machine before each one.
class RowStoreTest : public MachineTest {
protected:
    std::string dir;
    std::string work;

    // Sizes a store for an image of the given geometry on a 640 x 480 x 16 display.
    void Open(int16_t width, int16_t height) {
        dir = ScratchDir();
        work = dir + "/vwrtmp.$$$";
        // The image is 64 bytes of filler. Rows are handed to the store directly, so nothing
        // decodes this file; it only has to exist and not be empty for OpenImageFile to go on.
        SetImagePaths(WriteScratchFile("image.bin", std::vector<uint8_t>(64, 7)), work);
        loadImagePath = imagePath;
        loadWorkPath = workFilePath;
        imageInfo.width = width;
        imageInfo.height = height;
        // A stored pixel takes one byte, so the row length in bytes equals the width. The geometry
        // has to be in place before AllocateRowStore, which sizes the store from it.
        imageInfo.rowLength = static_cast<uint16_t>(width);
        displayInfo.screenWidth = 640;
        displayInfo.screenHeight = 480;
        displayInfo.bitsPerPixel = 4;
        ASSERT_EQ(OpenImageFile(), LoadContinue);
        // Five bytes without a terminating zero. They go into the file before any row does, and
        // the tests rely on row 0 starting at byte 5.
        static const uint8_t signature[] = {'M', 'S', 'T', 'S', 'M'};
        ASSERT_EQ(AppendToFile(loadWorkPath, signature, 5, OpenCreateWrite), 5);
        ASSERT_EQ(AllocateRowStore(), LoadContinue);
    }

    // Pixel i of a row is row * 7 + i modulo 256, so row 2 of width 10 holds 14 to 23. Two
    // different rows differ at every pixel unless their numbers are a multiple of 256 apart, which
    // is more rows than the tests store this way. A row fetched from the wrong place is therefore
    // noticed.
    static std::vector<uint8_t> Row(int width, int row) {
        std::vector<uint8_t> bytes(static_cast<size_t>(width));
        for (int i = 0; i < width; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(row * 7 + i);
        return bytes;
    }

    // Stores rows 0 .. count-1 in order; the number the store took.
    int StoreRows(int width, int count) {
        for (int r = 0; r < count; ++r) {
            // StoreRow gets only the pixels as an argument; the row number travels in
            // imageInfo.currentRow and must be set before each call.
            imageInfo.currentRow = static_cast<uint16_t>(r);
            // On a refusal r is both the number of the refused row and the count of rows taken
            // before it.
            if (!StoreRow(Row(width, r).data())) return r;
        }
        return count;
    }

    // What LoadImage does at the end: flush, switch to reading.
    void SwitchToReading() {
        // Rows still waiting in the batch have to reach the file before it is opened again for
        // reading. The flush must give 1 for the memory block as well.
        ASSERT_EQ(FlushRowBatch(), 1);
        ClearUndeliveredRows();
        CloseImageFile();
        // The input buffer of the image file is passed on to serve as the read window. Clearing
        // the old pointer leaves the buffer with a single owner.
        rowStore.readBuffer = imageFile.buffer;
        imageFile.buffer = nullptr;
        ASSERT_EQ(DosOpenFile(loadWorkPath, DosAccessRead, &rowStore.fileHandle), 0);
        // Nothing has been read yet, so the window starts out empty and the first fetch has to
        // fill it.
        rowStore.bytesHeld = 0;
        rowStore.windowStart = 0;
    }

    // Loads the file's bytes in mode 19 into the memory block (where a stale pattern was
    // left) or, under DOSPC_MEMORY_KB=130, into the work file, and gives the stored rows.
    void LoadIntoStore(const std::vector<uint8_t>& bytes, int width, int height, bool inMemory, int16_t status,
                       std::vector<std::vector<uint8_t>>* rows) {
        ResetMachine();
        if (inMemory) {
            // Dirties the memory that the block is expected to come from, so that a pixel never
            // stored shows up as 0x5A and not as a zero that happens to look right. DOS hands out
            // memory in paragraphs of 16 bytes, and + 15 rounds up: 400 x 300 needs 120005 bytes,
            // which gives 7501 paragraphs or 120016 bytes.
            uint8_t* stale = DosAllocateMemory((width * height + 5 + 15) / 16);
            ASSERT_NE(stale, nullptr);
            memset(stale, 0x5A, static_cast<size_t>(width) * height + 5);
            DosFreeMemory(stale);
        } else {
            PlatformConfigureForTest("MEMORY_KB", "130");
        }
        // GIF, BMP and PCX data are all written under this one name, so the extension cannot tell
        // the decoder which format it has.
        SetImagePaths(WriteScratchFile("cut.img", bytes), ScratchDir() + "/vwrtmp.$$$");
        _setvideomode(19);
        // The names of the statuses are compared, not their numbers, so that a failure message can
        // be read without looking the codes up.
        EXPECT_STREQ(LoadStatusName(LoadImage(19, 1)), LoadStatusName(status));
        // Makes sure the memory setting really led to the intended store. If both loads used the
        // same one, comparing their rows would prove nothing.
        ASSERT_EQ(rowStore.memoryBlock != nullptr, inMemory);
        ASSERT_EQ(imageInfo.width, width);
        *rows = StoredRows();
    }
};

TEST_F(RowStoreTest, SmallImageGoesToOneMemoryBlockAndTheWorkFileKeepsOnlyItsSignature) {
    Open(10, 3);
    EXPECT_NE(rowStore.memoryBlock, nullptr);
    EXPECT_EQ(rowStore.batchBuffer, nullptr);
    // 5 signature bytes and 3 rows of 10 bytes: the block keeps room for the signature too, so a
    // row has the same offset in either store.
    EXPECT_EQ(rowStore.storeSize, 35u);
    ASSERT_EQ(StoreRows(10, 3), 3);
    SwitchToReading();
    EXPECT_EQ(ReadDosFile(work), (std::vector<uint8_t>{'M', 'S', 'T', 'S', 'M'}));
    // The order goes back as well as forward, so the rows have to be found by number and not by
    // reading on.
    for (int r : {2, 0, 1}) {
        const uint8_t* row = FetchStoredRow(static_cast<uint16_t>(r));
        EXPECT_EQ(std::vector<uint8_t>(row, row + 10), Row(10, r)) << "row " << r;
    }
}

TEST_F(RowStoreTest, RowImageHeadersTakeTheNarrowerOfScreenAndImage) {
    Open(1000, 2);
    // The header is two 16-bit values with the low byte first, the width and then the height. The
    // 1000-pixel row is cut to the 640 of the screen, stored as 0x80, 0x02, and the height is the
    // single row.
    EXPECT_EQ(rowBuffer[0] | rowBuffer[1] << 8, 640);
    EXPECT_EQ(rowBuffer[2] | rowBuffer[3] << 8, 1);
    EXPECT_EQ(scratchBuffer[0] | scratchBuffer[1] << 8, 640);
}

TEST_F(RowStoreTest, WithoutMemoryRowsGoToTheWorkFileInBatchesOf65000Bytes) {
    PlatformConfigureForTest("MEMORY_KB", "100");  // buffers fit, a 100000-byte block does not
    Open(1000, 100);
    ASSERT_EQ(rowStore.memoryBlock, nullptr);
    ASSERT_NE(rowStore.batchBuffer, nullptr);
    // 65 whole rows of 1000 bytes make the 65000-byte batch. A 66th would bring it to 66000, more
    // than a 16-bit byte count can express.
    EXPECT_EQ(rowStore.rowsPerBatch, 65);

    ASSERT_EQ(StoreRows(1000, 64), 64);
    EXPECT_EQ(ReadDosFile(work).size(), 5u) << "nothing is appended before the batch is full";
    // StoreRows left the row number at 63, so it is moved on by hand for the row that completes
    // the batch.
    imageInfo.currentRow = 64;
    ASSERT_EQ(StoreRow(Row(1000, 64).data()), 1);  // the 65th row fills the batch
    EXPECT_EQ(ReadDosFile(work).size(), 5u + 65000u);
    EXPECT_EQ(rowStore.rowsInBatch, 0);
}

TEST_F(RowStoreTest, WorkFileHoldsSignatureThenEveryRowInOrder) {
    PlatformConfigureForTest("MEMORY_KB", "100");
    Open(1000, 100);
    ASSERT_EQ(StoreRows(1000, 100), 100);
    // 100 rows less the one full batch of 65. Without the flush in SwitchToReading these rows
    // would be missing from the file.
    EXPECT_EQ(rowStore.rowsInBatch, 35) << "35 rows are left for the final flush";
    SwitchToReading();
    std::vector<uint8_t> bytes = ReadDosFile(work);
    ASSERT_EQ(bytes.size(), 5u + 100u * 1000u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "MSTSM");
    // Rows 64 and 65 lie on either side of the border between the first batch and the flushed
    // remainder; 0 and 99 are the two ends. Row 65 starts at byte 5 + 65 * 1000 = 65005.
    for (int r : {0, 64, 65, 99}) {
        std::vector<uint8_t> stored(bytes.begin() + 5 + r * 1000, bytes.begin() + 5 + (r + 1) * 1000);
        EXPECT_EQ(stored, Row(1000, r)) << "row " << r;
        const uint8_t* fetched = FetchStoredRow(static_cast<uint16_t>(r));
        EXPECT_EQ(std::vector<uint8_t>(fetched, fetched + 1000), Row(1000, r)) << "fetched row " << r;
    }
}

TEST_F(RowStoreTest, OutOfOrderRowsLandAtTheirOwnPlaceInTheWorkFile) {
    PlatformConfigureForTest("MEMORY_KB", "100");
    Open(1000, 100);
    // Row 8 follows row 0 at once and the rows between are filled in backwards. A store that
    // merely appended would put row 4 third in the file, where row 2 belongs. Rows 3, 5, 6 and 7
    // never come and are not looked at here.
    for (int r : {0, 8, 4, 2, 1}) {
        imageInfo.currentRow = static_cast<uint16_t>(r);
        ASSERT_EQ(StoreRowAt(Row(1000, r).data()), 1);
    }
    SwitchToReading();
    for (int r : {0, 1, 2, 4, 8}) {
        const uint8_t* fetched = FetchStoredRow(static_cast<uint16_t>(r));
        EXPECT_EQ(std::vector<uint8_t>(fetched, fetched + 1000), Row(1000, r)) << "row " << r;
    }
}

TEST_F(RowStoreTest, AFullDiskFailsTheRowThatCannotBeWrittenWhole) {
    PlatformConfigureForTest("MEMORY_KB", "100");
    Open(1000, 100);
    // Set after Open, because Open itself writes the signature to the disk.
    SetDiskSpace(30000);  // the 65000-byte append is cut short
    // Rows 0 to 63 only enter the batch buffer, so they succeed whatever the disk holds. Row 64
    // completes the batch, the append comes out short and StoreRow gives 0, which makes StoreRows
    // return 64.
    EXPECT_EQ(StoreRows(1000, 100), 64) << "the row that triggers the short append is not stored";
    imageInfo.currentRow = 3;
    // Placing a single row by its number has to report the full disk in the same way.
    EXPECT_EQ(StoreRowAt(Row(1000, 3).data()), 0);
}

TEST_F(RowStoreTest, ReadWindowRefillsOnlyWhenARowLeavesIt) {
    for (bool inMemory : {true, false}) {
        SCOPED_TRACE(inMemory ? "memory block" : "work file");
        ResetMachine();
        if (!inMemory) PlatformConfigureForTest("MEMORY_KB", "100");
        Open(640, 200);
        ASSERT_EQ(rowStore.memoryBlock != nullptr, inMemory);
        ASSERT_EQ(StoreRows(640, 200), 200);
        SwitchToReading();

        FetchStoredRow(0);
        EXPECT_EQ(rowStore.windowStart, 5u);
        // 20480 bytes are exactly 32 rows of 640, so rows 0 to 31 can be fetched without another
        // read.
        EXPECT_EQ(rowStore.bytesHeld, 20480);
        EXPECT_EQ(rowStore.position, 4);
        const uint8_t* row31 = FetchStoredRow(31);  // the last row that fits 20480 bytes
        EXPECT_EQ(rowStore.windowStart, 5u) << "32 rows of 640 share one window";
        // The first row of the window begins four bytes into the buffer. Row 31 is therefore at 4
        // + 19840 = 19844 and ends where the 20480 bytes held end.
        EXPECT_EQ(row31, rowStore.readBuffer + 4 + 31 * 640);
        FetchStoredRow(31);
        EXPECT_EQ(rowStore.windowStart, 5u);
        // The first row outside the window. The new window starts at that row, at store offset 5 +
        // 20480 = 20485.
        FetchStoredRow(32);
        EXPECT_EQ(rowStore.windowStart, 5u + 32 * 640);
        const uint8_t* row10 = FetchStoredRow(10);  // above the window: refill from that row
        EXPECT_EQ(rowStore.windowStart, 5u + 10 * 640);
        EXPECT_EQ(std::vector<uint8_t>(row10, row10 + 640), Row(640, 10));
        // Only rows 190 to 199 are left, 10 rows or 6400 bytes, so the window cannot be filled to
        // its usual size.
        FetchStoredRow(190);
        EXPECT_EQ(rowStore.bytesHeld, 10 * 640) << "the last rows fill the window only up to the end";
        EXPECT_EQ(rowStore.position, 4);
    }
}

// The rows a load never stored, whole or in part, read as colour 0 from the memory
// block and from the work file alike; the block's rows are not cleared for it, but left
// as DOS gave them.
TEST_F(RowStoreTest, RowsNeverStoredReadAsColourZeroFromEitherStore) {
    for (bool inMemory : {true, false}) {
        for (bool inOrder : {true, false}) {
            SCOPED_TRACE(testing::Message() << (inMemory ? "memory block" : "work file")
                                            << (inOrder ? ", rows in order" : ", rows placed out of order"));
            ResetMachine();
            if (!inMemory) PlatformConfigureForTest("MEMORY_KB", "100");
            Open(640, 200);
            ASSERT_EQ(rowStore.memoryBlock != nullptr, inMemory);
            // Done after Open has allocated the block and before any row is stored, so the pattern
            // survives just where no row was written.
            if (inMemory) memset(rowStore.memoryBlock, 0xDD, rowStore.storeSize);   // what DOS left there
            // In order, rows 40 to 199 never come; out of order, all but rows 0, 8 and 120.
            std::vector<int> stored;
            if (inOrder) {
                ASSERT_EQ(StoreRows(640, 40), 40);
                for (int r = 0; r < 40; ++r) stored.push_back(r);
            } else {
                stored = {0, 120, 8};
                for (int r : stored) {
                    imageInfo.currentRow = static_cast<uint16_t>(r);
                    ASSERT_EQ(StoreRowAt(Row(640, r).data()), 1);
                }
            }
            SwitchToReading();
            // A different pattern from the 0xDD of the block, so a failing comparison shows which
            // of the two the stale bytes came from.
            memset(rowStore.readBuffer, 0xEE, ReadBufferSize);   // what an earlier use left there
            const std::vector<uint8_t> zeros(640, 0);
            // Takes the rows on both sides of each change from stored to missing: 39 and 40 for
            // the rows in order, and the neighbours of 0, 8 and 120 for those placed by number.
            // Row 199 is the end of the store.
            for (int r : {0, 1, 7, 8, 9, 39, 40, 41, 100, 119, 120, 121, 199}) {
                const uint8_t* row = FetchStoredRow(static_cast<uint16_t>(r));
                std::vector<uint8_t> have(row, row + 640);
                bool isStored = std::find(stored.begin(), stored.end(), r) != stored.end();
                EXPECT_EQ(have, isStored ? Row(640, r) : zeros) << "row " << r;
                // The two stores answer differently. The work file reports data for each row asked
                // here, stored or not, while the memory block does so only for rows that were
                // stored.
                EXPECT_EQ(RowHoldsData(static_cast<uint16_t>(r)), isStored || !inMemory ? 1 : 0) << "row " << r;
                if (inMemory && !isStored) {
                    // Looks at the last byte of the missing row in the block itself. It must still
                    // be 0xDD, so the zeros seen above were not written into the block. For row
                    // 199 this is byte 128004, the last of the 128005 in the store.
                    EXPECT_EQ(rowStore.memoryBlock[StoreSignatureLength + 640u * r + 639], 0xDD) << "row " << r;
                }
            }
        }
    }
}

// Whole loads of files whose data ends early, with every pixel of the picture non-zero:
// the same rows from the memory block and from the work file (DOSPC_MEMORY_KB=130), each
// row the picture's own, or its first pixels and then colour 0.
TEST_F(RowStoreTest, CutShortFilesGiveTheSamePictureFromBothStores) {
    const int width = 400, height = 300;   // 120000 bytes: beyond what 130 KB leave for the block
    // Values run from 1 to 190. Zero is kept out so that a zero in a stored row can only be a
    // missing pixel, and 190 is 0xBE, below the 0xC0 from which PCX bytes start a run.
    std::function<uint8_t(int, int)> pixel = [](int x, int y) {
        return static_cast<uint8_t>(1 + (3 * x + 7 * y) % 190);
    };
    std::vector<std::vector<uint8_t>> picture(height, std::vector<uint8_t>(width));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture[y][x] = pixel(x, y);

    gifenc::Image image;
    image.width = width;
    image.height = height;
    image.bits = 8;
    image.palette = gifenc::RampPalette(8);
    for (const auto& row : picture) image.pixels.insert(image.pixels.end(), row.begin(), row.end());
    std::vector<uint8_t> gif = gifenc::Encode(image);
    gifenc::Options interlaced;
    interlaced.interlaced = true;
    std::vector<uint8_t> gifInterlaced = gifenc::Encode(image, interlaced);

    std::vector<PaletteEntry> ramp;
    // Dividing by 4 brings 0 to 255 into the 0 to 63 of a six-bit colour. Entries share colours,
    // which does no harm, since the test compares stored indices only.
    for (int i = 0; i < 256; ++i) ramp.push_back(PaletteEntry{static_cast<uint8_t>(i / 4), 0, 0});
    std::vector<uint8_t> bmp = colourtest::Bmp(8, width, height, ramp, pixel);

    // One plane of 8 bits; every value is below 0xC0, so each byte is an item of its own.
    std::vector<uint8_t> pcx(128, 0);
    pcx[0] = 10;
    pcx[1] = 5;
    pcx[2] = 1;
    pcx[3] = 8;
    // The PCX header holds the number of the last column and row, not the width and height: 399 is
    // written as 0x8F, 0x01. The bytes per line further down are the full 400, 0x90, 0x01.
    pcx[8] = static_cast<uint8_t>(width - 1);
    pcx[9] = static_cast<uint8_t>((width - 1) >> 8);
    pcx[10] = static_cast<uint8_t>(height - 1);
    pcx[11] = static_cast<uint8_t>((height - 1) >> 8);
    pcx[65] = 1;
    pcx[66] = static_cast<uint8_t>(width);
    pcx[67] = static_cast<uint8_t>(width >> 8);
    for (const auto& row : picture) pcx.insert(pcx.end(), row.begin(), row.end());

    struct Case { const char* what; std::vector<uint8_t> bytes; size_t keep; int16_t status; };
    // The cuts are chosen by format. Interlaced GIF spends an eighth of its rows on each of the
    // first two passes, so 3/16 of the data ends in the second. BMP starts with the bottom row, so
    // a lost tail costs the top of the picture. The PCX keeps its 128-byte header, 100 rows and 57
    // pixels of the next. Each case expects LoadDone: running out of pixel data is not reported as
    // a bad file.
    const Case cases[] = {
        {"GIF, the data ends inside a row", gif, gif.size() / 2, LoadDone},
        {"interlaced GIF, the data ends in the second pass", gifInterlaced, gifInterlaced.size() * 3 / 16, LoadDone},
        {"BMP, the top rows past the end of the file", bmp, bmp.size() - 250 * width - 123, LoadDone},
        {"PCX, the data ends inside a row", pcx, 128 + 100 * width + 57, LoadDone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.begin() + static_cast<long>(c.keep));
        std::vector<std::vector<uint8_t>> stored[2];
        for (int inMemory = 1; inMemory >= 0; --inMemory) {
            LoadIntoStore(bytes, width, height, inMemory == 1, c.status, &stored[inMemory]);
            // A failed ASSERT inside LoadIntoStore leaves only that helper. Without this check the
            // test would go on to compare rows that may never have been fetched.
            if (HasFatalFailure()) return;
        }
        ASSERT_EQ(stored[0].size(), static_cast<size_t>(height));
        EXPECT_TRUE(stored[0] == stored[1]) << "the memory block and the work file differ";
        int whole = 0, empty = 0, wrong = 0;
        std::string first;
        for (int y = 0; y < height; ++y) {
            const std::vector<uint8_t>& row = stored[1][y];
            // Walks the row in two stages, first the pixels that match the picture and then the
            // zeros after them. The picture has no zeros, so the stages cannot be confused. If x
            // stops short of the width, the pixel there is neither, the row counts as wrong, and
            // the first such row is kept for the message.
            int delivered = 0;
            while (delivered < width && row[delivered] == picture[y][delivered]) ++delivered;
            int x = delivered;
            while (x < width && row[x] == 0) ++x;
            if (x < width && wrong++ == 0) {
                first = "row " + std::to_string(y) + " pixel " + std::to_string(x) + " is " + std::to_string(row[x]);
            }
            whole += delivered == width;
            empty += delivered == 0;
        }
        EXPECT_EQ(wrong, 0) << "rows neither the picture's nor colour 0, first " << first;
        // The cut must leave at least one complete row and one that got nothing, or the case would
        // not exercise both outcomes.
        EXPECT_GT(whole, 0);
        EXPECT_GT(empty, 0);
    }
}

// A two-colour picture of one colour, whose strings grow to thousands of pixels and run
// over many rows below the one being decoded, cut short: rows below the cut read as colour
// 0 from the memory block (with a stale pattern where it comes from) as from the work file.
TEST_F(RowStoreTest, LongStringsCutShortLeaveNothingBelowTheCut) {
    const int width = 300, height = 400;
    gifenc::Image image;
    image.width = width;
    image.height = height;
    image.bits = 1;
    image.palette = gifenc::RampPalette(1);
    // With a single colour each new LZW string can extend the one before it, so later codes cover
    // more pixels than earlier ones. The first half of the bytes therefore holds much less than
    // half of the picture.
    image.pixels.assign(static_cast<size_t>(width) * height, 1);
    std::vector<uint8_t> gif = gifenc::Encode(image);
    std::vector<uint8_t> bytes(gif.begin(), gif.begin() + static_cast<long>(gif.size() / 2));
    std::vector<std::vector<uint8_t>> stored[2];
    for (int inMemory = 1; inMemory >= 0; --inMemory) {
        LoadIntoStore(bytes, width, height, inMemory == 1, LoadDone, &stored[inMemory]);
        if (HasFatalFailure()) return;
    }
    ASSERT_EQ(stored[1].size(), static_cast<size_t>(height));
    EXPECT_TRUE(stored[0] == stored[1]) << "the memory block and the work file differ";
    int y = 0;
    while (y < height && stored[1][y] == std::vector<uint8_t>(width, 1)) ++y;
    EXPECT_GT(y, 0);
    EXPECT_LT(y, height - 20);   // the cut leaves many rows that the long strings ran over
    // Steps over the pixels that did arrive in the row where the data ended; the rest of that row
    // has to be zero.
    int x = 0;
    while (y < height && x < width && stored[1][y][x] == 1) ++x;
    // x carries its value into the first row only. Resetting it with each step of y makes the rows
    // below get checked from their first pixel.
    for (; y < height; ++y, x = 0)
        for (; x < width; ++x) ASSERT_EQ(stored[1][y][x], 0) << "row " << y << " pixel " << x;
}

// A real file cut short, large enough for the work file under 130 KB.
TEST_F(RowStoreTest, CutShortCorpusFileGivesTheSamePictureFromBothStores) {
    std::string path = CorpusPath("pcx/twelvemonkeys_GMARBLES.PCX");
    if (path.empty()) GTEST_SKIP() << "no corpus";
    std::vector<std::vector<uint8_t>> stored[2];
    for (int inMemory = 1; inMemory >= 0; --inMemory) {
        ResetMachine();
        if (!inMemory) PlatformConfigureForTest("MEMORY_KB", "130");
        SetImagePaths(path, ScratchDir() + "/vwrtmp.$$$");
        _setvideomode(19);
        EXPECT_STREQ(LoadStatusName(LoadImage(19, 1)), LoadStatusName(LoadDone)) << "the data ends early";
        ASSERT_EQ(rowStore.memoryBlock != nullptr, inMemory == 1);
        stored[inMemory] = StoredRows();
    }
    // 1001 rows of 1419 pixels come to 1420419 bytes, far more than the 130 KB setting could hold.
    ASSERT_EQ(stored[0].size(), 1001u);
    EXPECT_TRUE(stored[0] == stored[1]) << "the memory block and the work file differ";
    // Shows that the picture really was cut short; two complete loads would agree without testing
    // the missing rows.
    EXPECT_EQ(stored[0].back(), std::vector<uint8_t>(1419, 0)) << "the last row never came";
}

TEST_F(RowStoreTest, OpenImageFileReportsEmptyAndMissingFiles) {
    SetImagePaths(WriteScratchFile("empty.gif", {}), "");
    loadImagePath = imagePath;
    EXPECT_EQ(OpenImageFile(), LoadEmptyFile);
    // Handle 0 stands for no open file. A failed open must leave it so, whichever reason it failed
    // for.
    EXPECT_EQ(imageFile.handle, 0);
    // Gives up whatever the first attempt acquired before the second one starts.
    ReleaseLoad();
    SetImagePaths(ScratchDir() + "/missing.gif", "");
    EXPECT_EQ(OpenImageFile(), LoadCannotOpen);
    EXPECT_EQ(imageFile.handle, 0);
}

TEST_F(RowStoreTest, NoMemoryForTheBuffersOrTheStore) {
    // The image exists and has content, so the status can only come from the lack of memory. The
    // handle check below makes sure the file does not stay open after the failure.
    PlatformConfigureForTest("MEMORY_KB", "10");
    SetImagePaths(WriteScratchFile("image.bin", std::vector<uint8_t>(64, 7)), "");
    loadImagePath = imagePath;
    EXPECT_EQ(OpenImageFile(), LoadNoMemory);
    EXPECT_EQ(imageFile.handle, 0);
}

}  // namespace
