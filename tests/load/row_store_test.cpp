// The row store: memory block and work file, batch appends, the read window.
#include <cstring>
#include <string>
#include <vector>

#include "load/load.h"
#include "load/row_store.h"
#include "load/video_mode.h"
#include "platform/dos.h"
#include "platform/testing.h"
#include "shell/viewer.h"
#include "tests/support.h"

namespace {

// Drives the row store without LoadImage. A test calls Open, stores rows with StoreRows or
// StoreRowAt, then calls SwitchToReading before it fetches any. A test that needs little memory
// must configure it before Open, because Open does the allocating.
class RowStoreTest : public MachineTest {
protected:
    std::string dir;
    std::string work;

    // Sizes a store for an image of the given geometry on a 640 x 480 x 16 display.
    void Open(int16_t width, int16_t height) {
        dir = ScratchDir();
        work = dir + "/vwrtmp.$$$";
        // The content is never decoded; the file only has to exist and not be empty for
        // OpenImageFile to succeed. The rows come from Row instead.
        SetImagePaths(WriteScratchFile("image.bin", std::vector<uint8_t>(64, 7)), work);
        loadImagePath = imagePath;
        loadWorkPath = workFilePath;
        imageInfo.width = width;
        imageInfo.height = height;
        // One byte per pixel, so row lengths and offsets in these tests are plain multiples of the
        // width.
        imageInfo.rowLength = static_cast<uint16_t>(width);
        displayInfo.screenWidth = 640;
        displayInfo.screenHeight = 480;
        displayInfo.bitsPerPixel = 4;
        // A failed ASSERT here returns from Open only; the calling test carries on with a
        // half-prepared store.
        ASSERT_EQ(OpenImageFile(), LoadContinue);
        static const uint8_t signature[] = {'M', 'S', 'T', 'S', 'M'};
        // The signature has to be in the file before any row, since row r is expected at offset 5
        // + r * rowLength.
        ASSERT_EQ(AppendToFile(loadWorkPath, signature, 5, OpenCreateWrite), 5);
        ASSERT_EQ(AllocateRowStore(), LoadContinue);
    }

    static std::vector<uint8_t> Row(int width, int row) {
        std::vector<uint8_t> bytes(static_cast<size_t>(width));
        // Neighbouring rows differ by 7 in every column, modulo 256. As 7 is odd, no two of the
        // first 256 rows are alike, so a row fetched from the wrong place shows up.
        for (int i = 0; i < width; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(row * 7 + i);
        return bytes;
    }

    // Stores rows 0 .. count-1 in order; the number the store took.
    int StoreRows(int width, int count) {
        for (int r = 0; r < count; ++r) {
            // The store takes the row number from imageInfo, not from an argument, so it must be
            // set before each call.
            imageInfo.currentRow = static_cast<uint16_t>(r);
            // The index of the refused row equals the number of rows accepted before it.
            if (!StoreRow(Row(width, r).data())) return r;
        }
        return count;
    }

    // What LoadImage does at the end: flush, switch to reading.
    void SwitchToReading() {
        // Rows short of a full batch are still only in the batch buffer and would be missing from
        // the file without this append. With a memory block the count is expected to be zero and
        // nothing is written.
        if (rowStore.rowsInBatch != 0) {
            uint16_t bytes = static_cast<uint16_t>(imageInfo.rowLength * rowStore.rowsInBatch);
            ASSERT_EQ(AppendToFile(loadWorkPath, rowStore.batchBuffer, bytes, OpenAppendWrite), bytes);
            rowStore.rowsInBatch = 0;
        }
        // The open below overwrites the handle field, so a handle still held there has to be
        // closed first.
        if (rowStore.fileHandle != 0) DosCloseFile(rowStore.fileHandle);
        ASSERT_EQ(DosOpenFile(loadWorkPath, DosAccessRead, &rowStore.fileHandle), 0);
        // An empty window makes the first fetch read from the store instead of trusting what the
        // buffer held before.
        rowStore.bytesHeld = 0;
        rowStore.windowStart = 0;
    }
};

TEST_F(RowStoreTest, SmallImageGoesToOneMemoryBlockAndTheWorkFileKeepsOnlyItsSignature) {
    Open(10, 3);
    EXPECT_NE(rowStore.memoryBlock, nullptr);
    EXPECT_EQ(rowStore.batchBuffer, nullptr);
    // Three rows of 10 bytes plus 5 for the signature: the memory block keeps the same offsets as
    // the work file.
    EXPECT_EQ(rowStore.storeSize, 35u);
    ASSERT_EQ(StoreRows(10, 3), 3);
    SwitchToReading();
    EXPECT_EQ(ReadDosFile(work), (std::vector<uint8_t>{'M', 'S', 'T', 'S', 'M'}));
    // Fetching the last row first shows that reading does not depend on the order of storing.
    for (int r : {2, 0, 1}) {
        const uint8_t* row = FetchStoredRow(static_cast<uint16_t>(r));
        EXPECT_EQ(std::vector<uint8_t>(row, row + 10), Row(10, r)) << "row " << r;
    }
}

TEST_F(RowStoreTest, RowImageHeadersTakeTheNarrowerOfScreenAndImage) {
    Open(1000, 2);
    // Words are stored low byte first: 640 is 0x80, 0x02. The screen's 640 is taken because the
    // image is 1000 wide.
    EXPECT_EQ(rowBuffer[0] | rowBuffer[1] << 8, 640);
    EXPECT_EQ(rowBuffer[2] | rowBuffer[3] << 8, 1);
    EXPECT_EQ(scratchBuffer[0] | scratchBuffer[1] << 8, 640);
}

TEST_F(RowStoreTest, WithoutMemoryRowsGoToTheWorkFileInBatchesOf65000Bytes) {
    PlatformConfigureForTest("MEMORY_KB", "100");  // buffers fit, a 100000-byte block does not
    Open(1000, 100);
    ASSERT_EQ(rowStore.memoryBlock, nullptr);
    ASSERT_NE(rowStore.batchBuffer, nullptr);
    // 65000 / 1000; a batch holds whole rows only.
    EXPECT_EQ(rowStore.rowsPerBatch, 65);

    ASSERT_EQ(StoreRows(1000, 64), 64);
    EXPECT_EQ(ReadDosFile(work).size(), 5u) << "nothing is appended before the batch is full";
    imageInfo.currentRow = 64;
    ASSERT_EQ(StoreRow(Row(1000, 64).data()), 1);  // the 65th row fills the batch
    EXPECT_EQ(ReadDosFile(work).size(), 5u + 65000u);
    EXPECT_EQ(rowStore.rowsInBatch, 0);
}

TEST_F(RowStoreTest, WorkFileHoldsSignatureThenEveryRowInOrder) {
    PlatformConfigureForTest("MEMORY_KB", "100");
    Open(1000, 100);
    ASSERT_EQ(StoreRows(1000, 100), 100);
    EXPECT_EQ(rowStore.rowsInBatch, 35) << "35 rows are left for the final flush";
    SwitchToReading();
    std::vector<uint8_t> bytes = ReadDosFile(work);
    ASSERT_EQ(bytes.size(), 5u + 100u * 1000u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "MSTSM");
    // The first and last rows, and the two on either side of the batch boundary: row 64 ends the
    // first batch, and row 65 starts the remainder at offset 5 + 65000 = 65005.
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
    // Row 8 belongs at offset 5 + 8 * 1000 = 8005 and is written while rows 1 to 7 are still
    // absent; the later rows must fill their own places without moving it. Rows 3, 5, 6 and 7 are
    // never stored, so they are not read back.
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
    SetDiskSpace(30000);  // the 65000-byte append is cut short
    // Rows 0 to 63 only go into the buffer and succeed; row 64 fills the batch and triggers the
    // write that falls short.
    EXPECT_EQ(StoreRows(1000, 100), 64) << "the row that triggers the short append is not stored";
    imageInfo.currentRow = 3;
    EXPECT_EQ(StoreRowAt(Row(1000, 3).data()), 0);
}

// Runs the same fetches over both kinds of store, which must give the same window values. The 200
// * 640 = 128000 bytes exceed 100 KB, so the second pass has to use the work file.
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
        // Window positions count from the start of the store, signature included, so row 0 begins
        // at 5.
        EXPECT_EQ(rowStore.windowStart, 5u);
        EXPECT_EQ(rowStore.bytesHeld, 20480);
        // Row bytes start 4 bytes into the read buffer, which is why the pointer check for row 31
        // adds 4 as well.
        EXPECT_EQ(rowStore.position, 4);
        const uint8_t* row31 = FetchStoredRow(31);  // the last row that fits 20480 bytes
        EXPECT_EQ(rowStore.windowStart, 5u) << "32 rows of 640 share one window";
        EXPECT_EQ(row31, rowStore.readBuffer + 4 + 31 * 640);
        FetchStoredRow(31);
        EXPECT_EQ(rowStore.windowStart, 5u);
        // Row 32 would end at 33 * 640 = 21120, past the 20480 bytes held, so the window moves to
        // begin with this row.
        FetchStoredRow(32);
        EXPECT_EQ(rowStore.windowStart, 5u + 32 * 640);
        const uint8_t* row10 = FetchStoredRow(10);  // above the window: refill from that row
        EXPECT_EQ(rowStore.windowStart, 5u + 10 * 640);
        EXPECT_EQ(std::vector<uint8_t>(row10, row10 + 640), Row(640, 10));
        FetchStoredRow(190);
        EXPECT_EQ(rowStore.bytesHeld, 10 * 640) << "the last rows fill the window only up to the end";
        EXPECT_EQ(rowStore.position, 4);
    }
}

TEST_F(RowStoreTest, OpenImageFileReportsEmptyAndMissingFiles) {
    SetImagePaths(WriteScratchFile("empty.gif", {}), "");
    loadImagePath = imagePath;
    EXPECT_EQ(OpenImageFile(), LoadEmptyFile);
    // After a failed open the handle must be zero, so that later cleanup has no stale handle to
    // close.
    EXPECT_EQ(rowStore.fileHandle, 0);
    ReleaseLoad();
    SetImagePaths(ScratchDir() + "/missing.gif", "");
    EXPECT_EQ(OpenImageFile(), LoadCannotOpen);
    EXPECT_EQ(rowStore.fileHandle, 0);
}

TEST_F(RowStoreTest, NoMemoryForTheBuffersOrTheStore) {
    // The read window alone takes 20480 bytes, more than these 10 KB, so OpenImageFile already
    // fails and AllocateRowStore is never reached.
    PlatformConfigureForTest("MEMORY_KB", "10");
    SetImagePaths(WriteScratchFile("image.bin", std::vector<uint8_t>(64, 7)), "");
    loadImagePath = imagePath;
    EXPECT_EQ(OpenImageFile(), LoadNoMemory);
    EXPECT_EQ(rowStore.fileHandle, 0);
}

}  // namespace
