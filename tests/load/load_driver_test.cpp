// The load driver: format probes, the decode loop's ESC test, the final flush and the
// switch to reading, with the statuses each failure gives.
#include <string>
#include <vector>

#include "load/load.h"
#include "image/row_store.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/testing.h"
#include "shell/viewer.h"
#include "tests/image/colour_images.h"
#include "tests/support.h"
#include "view/view_state.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The other 125 bytes stay zero, so only bytes 0, 3 and 65 tell one PCX case from another. The
// length matters too: the same header cut to 127 bytes is expected to be refused.
std::vector<uint8_t> PcxHeader(uint8_t bitsPerPixel, uint8_t planes) {
    std::vector<uint8_t> header(128, 0);
    header[0] = 10;
    header[3] = bitsPerPixel;
    header[65] = planes;
    return header;
}

struct ProbeCase {
    const char* name;
    std::vector<uint8_t> bytes;
    uint16_t format;   // FormatNone when refused
};

// Each case writes its bytes to a scratch file and checks both the return value and
// imageInfo.format, so a refused file must also leave FormatNone behind. The GIF cases fix the
// length rule: the six signature bytes alone are refused, and a seventh byte of whatever value is
// enough.
TEST(DetectFormat, ProbesInTheirOrder) {
    std::vector<uint8_t> bmpThatIsAlsoPcx = PcxHeader(8, 1);
    bmpThatIsAlsoPcx[0] = 'B';
    bmpThatIsAlsoPcx[1] = 'M';
    std::vector<uint8_t> pcxHeader = PcxHeader(1, 1);
    const ProbeCase cases[] = {
        {"exactly GIF89a", Bytes("GIF89a"), FormatNone},
        {"GIF87a and one more byte", Bytes("GIF87a!"), FormatGif},
        {"letters in any case", Bytes("gIf89A\x01"), FormatGif},
        {"only letters fold", Bytes("GIF8\x39\x41x"), FormatGif},
        {"not GIF88a", Bytes("GIF88a..."), FormatNone},
        {"BM", Bytes("BM"), FormatBmp},
        {"bm is not BMP", Bytes("bm......"), FormatNone},
        {"BM wins over PCX", bmpThatIsAlsoPcx, FormatBmp},
        {"PCX 1 plane 2 bits", PcxHeader(2, 1), FormatPcx},
        {"PCX 1 plane 8 bits", PcxHeader(8, 1), FormatPcx},
        {"PCX 1 plane 3 bits", PcxHeader(3, 1), FormatNone},
        {"PCX 3 planes 8 bits", PcxHeader(8, 3), FormatPcx},
        {"PCX 2 planes 8 bits", PcxHeader(8, 2), FormatNone},
        {"PCX 4 planes, bits byte 0x80 reads negative", PcxHeader(0x80, 4), FormatPcx},
        {"PCX 5 planes", PcxHeader(1, 5), FormatNone},
        {"PCX header cut short", std::vector<uint8_t>(pcxHeader.begin(), pcxHeader.begin() + 127), FormatNone},
        {"text", Bytes("hello, world\n"), FormatNone},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a reset machine, so a format found by the previous case cannot
        // pass for this one's result.
        ResetMachine();
        std::string path = WriteScratchFile("probe", c.bytes);
        EXPECT_EQ(DetectFormat(path.c_str()), c.format != FormatNone ? 1 : 0);
        EXPECT_EQ(imageInfo.format, c.format);
    }
    ResetMachine();
    EXPECT_EQ(DetectFormat((ScratchDir() + "/missing").c_str()), 0);
}

// Tests that inject an open error install this handler first, so the failed open comes back to the
// loader as an error.
uint8_t FailTheCall() { return 3; }   // the critical-error answer "fail"

class LoadDriverTest : public MachineTest {
protected:
    std::string work;

    // A 400 x 300 (or given height) 8-bit bitmap; on the default VGA it gets mode 18.
    void UseBitmap(int height = 300) {
        std::vector<PaletteEntry> colours(256);
        // Dividing by 4 brings 0..255 down to 0..63, and the remainder by 64 keeps blue in the
        // same range: entry 255 becomes 63, 0, 63.
        for (int i = 0; i < 256; ++i) colours[i] = PaletteEntry{uint8_t(i / 4), uint8_t(63 - i / 4), uint8_t(i % 64)};
        // The pixel value wraps at 256, so x = 200, y = 100 gives 300 - 256 = 44.
        std::string image = WriteScratchFile("image.bmp", colourtest::Bmp(8, 400, height, colours,
                                                                           [](int x, int y) { return uint8_t(x + y); }));
        work = ScratchDir() + "/vwrtmp.$$$";
        SetImagePaths(image, work);
    }
};

TEST_F(LoadDriverTest, CompleteLoadSwitchesTheStoreToReading) {
    UseBitmap();
    ASSERT_EQ(LoadImage(0, 0), LoadDone);
    EXPECT_NE(rowStore.fileHandle, 0) << "the work file is open for reading";
    EXPECT_EQ(rowStore.batchBuffer, nullptr);
    EXPECT_EQ(rowStore.bytesHeld, 0);
    // The signature alone is in the file because the 400 * 300 = 120000 bytes of rows went to
    // memory; this is also why there is no batch buffer.
    EXPECT_EQ(ReadDosFile(work), Bytes("MSTSM"));
    EXPECT_EQ(viewState.imageWidth, 400);
    EXPECT_EQ(viewState.imageHeight, 300);
    EXPECT_EQ(viewState.viewWidth, 640);
    EXPECT_EQ(viewState.viewHeight, 480);
    EXPECT_EQ(viewState.renderRow, 300);
    EXPECT_EQ(viewState.scrollStep, 25);
}

TEST_F(LoadDriverTest, ANewLoadDeletesTheOldWorkFileAndStartsAfresh) {
    UseBitmap();
    ASSERT_EQ(LoadImage(0, 0), LoadDone);
    // A value the load would not leave by itself, so finding 0 afterwards proves that the second
    // load reset the view.
    viewState.zoomLevel = 4;
    ASSERT_EQ(LoadImage(0, 0), LoadDone);
    EXPECT_EQ(viewState.zoomLevel, 0);
    // Had the second load appended to the old file, the signature would stand here twice.
    EXPECT_EQ(ReadDosFile(work), Bytes("MSTSM"));
}

// With 100 KB the 120000-byte image cannot be held in memory, so rows go to disk in batches of
// 65000 / 400 = 162 rows, or 64800 bytes. The two halves choose the disk space so that first the
// batch and then the remainder is cut short.
TEST_F(LoadDriverTest, FullDiskDuringABatchOrTheFinalFlushGivesTwo) {
    PlatformConfigureForTest("MEMORY_KB", "100");
    UseBitmap(300);   // 162 rows to a batch: the first append fails
    SetDiskSpace(10000);
    EXPECT_EQ(LoadImage(0, 0), LoadFailed);
    EXPECT_EQ(rowStore.memoryBlock, nullptr);
    EXPECT_NE(rowStore.fileHandle, 0) << "the store is switched to reading all the same";

    ResetMachine();
    PlatformConfigureForTest("MEMORY_KB", "100");
    UseBitmap(300);
    // Signature and first batch take 5 + 64800 = 64805 bytes, leaving 5195 for a flush that needs
    // 138 * 400 = 55200.
    SetDiskSpace(70000);   // the first batch fits, the final flush of 138 rows does not
    EXPECT_EQ(LoadImage(0, 0), LoadFailed);
    // The short flush still writes what fits, so the file ends exactly at the disk limit.
    EXPECT_EQ(ReadDosFile(work).size(), 70000u);
}

// The injected number counts opens from the start of the load, so a change in how often the loader
// opens files shifts these numbers. In the second half the flush has already failed for lack of
// space when the reopen fails, and the status of the reopen replaces the earlier one.
TEST_F(LoadDriverTest, WorkFileThatCannotBeReopenedGives102AndWinsOverTwo) {
    DosSetCriticalErrorVector(FailTheCall);
    UseBitmap();
    InjectDeviceError("open", 5);   // probes 1 and 2, create 3, image 4, reopen 5
    EXPECT_EQ(LoadImage(0, 0), LoadCannotOpen);
    EXPECT_EQ(rowStore.fileHandle, 0);

    ResetMachine();
    PlatformConfigureForTest("MEMORY_KB", "100");   // a machine reset: install the handler after it
    DosSetCriticalErrorVector(FailTheCall);
    UseBitmap(300);
    SetDiskSpace(70000);
    InjectDeviceError("open", 7);   // the batch append opens 5, the flush 6
    EXPECT_EQ(LoadImage(0, 0), LoadCannotOpen);
}

TEST_F(LoadDriverTest, ImageThatBecomesUnreadableAfterDetectionGives102) {
    DosSetCriticalErrorVector(FailTheCall);
    UseBitmap();
    // Opens 1 to 3 are the two probes and the creation of the work file, so the fourth is the
    // image itself, after its format was accepted.
    InjectDeviceError("open", 4);
    EXPECT_EQ(LoadImage(0, 0), LoadCannotOpen);
}

TEST_F(LoadDriverTest, EscWaitingAfterABatchCancelsTheLoad) {
    UseBitmap();
    // Scan code 01 in the high byte and ASCII 1B in the low byte, the BIOS form of the ESC key.
    KeyboardPush(0x011B);
    EXPECT_EQ(LoadImage(0, 0), LoadAborted);
    uint16_t key = 0;
    EXPECT_EQ(KeyPeek(&key), 0) << "the ESC is taken out of the buffer";
    // A cancelled load still goes through the switch to reading, as a failed one does.
    EXPECT_NE(rowStore.fileHandle, 0);
}

TEST_F(LoadDriverTest, OtherKeysStayForTheCommandLoop) {
    UseBitmap();
    KeyboardPush(0x4800);   // Up
    KeyboardPush(0x4D00);   // Right
    EXPECT_EQ(LoadImage(0, 0), LoadDone);
    // Both keys must come back in the order typed, so looking for an ESC may not use up or reorder
    // keys when there is none.
    EXPECT_EQ(KeyRead(), 0x4800);
    EXPECT_EQ(KeyRead(), 0x4D00);
}

// Together with the test before it this fixes the rule: keys are dropped only when an ESC is among
// them, and then only up to and including the first ESC. Here Up and ESC go, and Right stays for
// the next reader.
TEST_F(LoadDriverTest, AnEscBehindOtherKeysStopsTheLoadAndTakesThemWithIt) {
    UseBitmap();
    KeyboardPush(0x4800);   // Up
    KeyboardPush(0x011B);   // Esc
    KeyboardPush(0x4D00);   // Right, typed after the ESC
    EXPECT_EQ(LoadImage(0, 0), LoadAborted);
    EXPECT_EQ(KeyRead(), 0x4D00) << "the keys before the ESC and the ESC itself are gone";
}

TEST_F(LoadDriverTest, UnknownFileCreatesNothing) {
    std::string image = WriteScratchFile("notes.txt", Bytes("hello"));
    work = ScratchDir() + "/vwrtmp.$$$";
    SetImagePaths(image, work);
    EXPECT_EQ(LoadImage(0, 0), LoadBadFile);
    // Not even the five signature bytes are there, so the refusal comes before the work file is
    // written.
    EXPECT_TRUE(ReadDosFile(work).empty());
    EXPECT_EQ(ConsoleOutput(), "");
}

}  // namespace
