// The GIF block stream: header, colour tables, extensions, descriptor, statuses.
#include "decode/gif.h"

#include <cstring>

#include "image/image_file.h"
#include "platform/dos.h"
#include "tests/decode/gif_reference.h"
#include "platform/testing.h"
#include "tests/decode/gif_helpers.h"

namespace {

class GifStreamTest : public MachineTest {};

// Pieces of a file, put together by hand.
std::vector<uint8_t> Header(int width, int height, uint8_t packed, uint8_t aspect = 0) {
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    gifenc::PutWord(out, width);   // logical screen
    gifenc::PutWord(out, height);
    out.push_back(packed);         // table flag, colour resolution, table size
    out.push_back(0);              // background colour index
    out.push_back(aspect);         // pixel aspect ratio
    if (packed & 0x80) {
        std::vector<uint8_t> table = gifenc::RampPalette((packed & 7) + 1);
        out.insert(out.end(), table.begin(), table.end());
    }
    return out;
}

std::vector<uint8_t> Descriptor(int width, int height, uint8_t packed = 0) {
    std::vector<uint8_t> out = {0x2C, 0, 0, 0, 0};   // left and top 0
    gifenc::PutWord(out, width);
    gifenc::PutWord(out, height);
    out.push_back(packed);
    return out;
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A 2 x 1 image of pixels 1, 2: minimum code size 2; clear, 1, 2, end in 3-bit codes.
const std::vector<uint8_t> TwoPixels = {2, 2, 0x8C, 0x0A, 0};   // code size, one sub-block, end
const std::vector<uint8_t> Trailer = {0x3B};

TEST_F(GifStreamTest, StatusesOfTheBlockStream) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int16_t status;
        bool sized;   // AllocateRowStore was called
    };
    const std::vector<uint8_t> gif = Header(2, 1, 0x81);
    const std::vector<Case> cases = {
        {"a plain image", gif + Descriptor(2, 1) + TwoPixels + Trailer, LoadDone, true},
        {"pixel aspect ratio 49, ignored", Header(2, 1, 0x81, 49) + Descriptor(2, 1) + TwoPixels + Trailer, LoadDone,
         true},
        {"file ends at the aspect byte", std::vector<uint8_t>(gif.begin(), gif.begin() + 12), LoadBadFile, false},
        {"trailer first", gif + Trailer, LoadDone, false},
        {"a byte that starts no block", gif + std::vector<uint8_t>{0x00} + Descriptor(2, 1) + TwoPixels, LoadDone, false},
        {"file ends among the blocks", gif, LoadDone, false},
        {"file ends inside an extension", gif + std::vector<uint8_t>{0x21, 0xFE, 10, 'a', 'b'}, LoadDone, false},
        {"file ends at an extension label", gif + std::vector<uint8_t>{0x21}, LoadDone, false},
        {"width 0", gif + Descriptor(0, 1) + TwoPixels + Trailer, LoadBadFile, false},
        {"width 32768", gif + Descriptor(32768, 1) + TwoPixels + Trailer, LoadBadFile, false},
        {"width 40000", gif + Descriptor(40000, 1) + TwoPixels + Trailer, LoadBadFile, false},
        {"height 0", gif + Descriptor(2, 0) + TwoPixels + Trailer, LoadBadFile, false},
        {"height 40000", gif + Descriptor(2, 40000) + TwoPixels + Trailer, LoadBadFile, false},
        {"width 2047", gif + Descriptor(2047, 1) + TwoPixels + Trailer, LoadDone, true},
        {"width 32767", gif + Descriptor(32767, 1) + TwoPixels + Trailer, LoadDone, true},
        {"file ends after the descriptor", gif + Descriptor(2, 1), LoadDone, true},
        {"minimum code size 12", gif + Descriptor(2, 1) + std::vector<uint8_t>{12, 1, 0, 0} + Trailer, LoadFailed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetMachine();
        GifLoad load = LoadGif(c.file);
        EXPECT_EQ(load.status, c.status) << LoadStatusName(load.status);
        EXPECT_EQ(rowStore.storeSize != 0, c.sized);
    }
}

TEST_F(GifStreamTest, TrailerFirstKeepsTheScreenSizeAndStoresNothing) {
    GifLoad load = LoadGif(Header(7, 5, 0x81) + Trailer, 0);
    EXPECT_EQ(load.status, LoadDone);
    EXPECT_EQ(imageInfo.width, 7);
    EXPECT_EQ(imageInfo.height, 5);
    EXPECT_EQ(rowStore.storeSize, 0u);
    EXPECT_EQ(viewState.imageHeight, 0);   // the view reads nothing
}

TEST_F(GifStreamTest, ImageFileThatCannotBeOpenedGives102) {
    std::string path = ScratchDir() + "/missing.gif";
    SetImagePaths(path, ScratchDir() + "/vwrtmp.$$$");
    imageInfo.format = FormatGif;
    EXPECT_EQ(DecodeNextBatch(), LoadCannotOpen);
    EXPECT_EQ(imageFile.handle, 0);
}

TEST_F(GifStreamTest, ExtensionsAreSkippedAndThePositionIgnored) {
    gifenc::Image image = NoiseImage(30, 20, 8);
    GifLoad plain = LoadGif(gifenc::Encode(image));
    ASSERT_EQ(plain.status, LoadDone);
    gifenc::Options options;
    options.extensions = true;
    options.left = 5;
    options.top = 9;
    ResetMachine();
    GifLoad extended = LoadGif(gifenc::Encode(image, options));
    ASSERT_EQ(extended.status, LoadDone);
    EXPECT_EQ(extended.rows, plain.rows);
    EXPECT_EQ(extended.rows[0], RowOf(image, 0));
}

TEST_F(GifStreamTest, GifSignatureOf1987) {
    std::vector<uint8_t> file = Header(2, 1, 0x81) + Descriptor(2, 1) + TwoPixels + Trailer;
    file[4] = '7';
    GifLoad load = LoadGif(file);
    EXPECT_EQ(load.status, LoadDone);
    EXPECT_EQ(load.rows[0], (std::vector<uint8_t>{1, 2}));
}

// Every decoded row is counted, also for 16 colours (no last row hidden).
TEST_F(GifStreamTest, HeightStaysForEveryDepth) {
    for (int bits : {1, 4, 8}) {
        SCOPED_TRACE(bits);
        ResetMachine();
        gifenc::Image image = NoiseImage(320, 200, bits);
        GifLoad load = LoadGif(gifenc::Encode(image), 0);
        ASSERT_EQ(load.status, LoadDone);
        EXPECT_EQ(imageInfo.height, 200);
        EXPECT_EQ(viewState.imageHeight, 200);
        if (bits == 4) {
            EXPECT_EQ(displayInfo.currentMode, 19);   // a 16-colour GIF of 320 x 200 gets mode 19
            EXPECT_EQ(load.rows[199], RowOf(image, 199));
        }
    }
}

// A local colour table: the mode is chosen again for the image's own depth and its
// colours replace the global ones.
TEST_F(GifStreamTest, LocalColourTableChoosesTheModeAgain) {
    gifenc::Image image = NoiseImage(320, 200, 8);
    gifenc::Options options;
    options.localTable = true;
    std::vector<uint8_t> file = gifenc::Encode(image, options);
    file[10] = 0x80;   // a global table of 2 colours (it follows the screen descriptor)
    file.insert(file.begin() + 13, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60});
    GifLoad load = LoadGif(file, 0);
    ASSERT_EQ(load.status, LoadDone) << LoadStatusName(load.status);
    EXPECT_EQ(displayInfo.currentMode, 19);
    EXPECT_EQ(imageInfo.bitsPerPixel, 8);
    for (int i : {0, 1, 77, 255}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(palette[i].red, image.palette[3 * i] >> 2);
        EXPECT_EQ(palette[i].green, image.palette[3 * i + 1] >> 2);
        EXPECT_EQ(palette[i].blue, image.palette[3 * i + 2] >> 2);
        uint32_t dac = (uint32_t{palette[i].red} << 16) | (palette[i].green << 8) | palette[i].blue;
        EXPECT_EQ(DacColour(i), dac);
    }
    EXPECT_EQ(load.rows[100], RowOf(image, 100));
}

// A file with neither a global nor a local colour table shows in the colours the mode
// set: they are what the palette holds after the load, so programming it changes nothing.
TEST_F(GifStreamTest, WithoutAnyColourTableTheModesOwnColoursStay) {
    struct Case { const char* what; int width; uint8_t packed; int16_t mode; };
    for (Case c : {Case{"256 colours", 2, 0x07, 19}, Case{"16 colours, wider than mode 19", 400, 0x03, 18},
                   Case{"2 colours", 2, 0x00, 17}}) {
        SCOPED_TRACE(c.what);
        ResetMachine();
        ASSERT_TRUE(ShowMode(c.mode));
        std::vector<uint32_t> modeColours;
        for (int i = 0; i < 256; ++i) modeColours.push_back(DacColour(i));
        ResetMachine();
        for (PaletteEntry& entry : palette) entry = PaletteEntry{9, 9, 9};   // an earlier image's colours
        std::vector<uint8_t> pixels = {2, 2, 0x8C, 0x0A, 0};
        GifLoad load = LoadGif(Header(c.width, 1, c.packed) + Descriptor(2, 1) + pixels + Trailer, 0);
        ASSERT_EQ(load.status, LoadDone) << LoadStatusName(load.status);
        EXPECT_EQ(displayInfo.currentMode, c.mode);
        ProgramPalette(static_cast<int16_t>(1 << displayInfo.bitsPerPixel));   // as the shell does after the load
        for (int i = 0; i < 256; ++i) {
            SCOPED_TRACE(i);
            uint32_t shown = (uint32_t{palette[i].red} << 16) | (palette[i].green << 8) | palette[i].blue;
            ASSERT_EQ(shown, modeColours[i]);
            ASSERT_EQ(DacColour(i), modeColours[i]);
        }
    }
}

// A local table alone gives the image its colours; the entries above it keep the mode's.
TEST_F(GifStreamTest, LocalTableWithoutAGlobalOneGivesTheColours) {
    ASSERT_TRUE(ShowMode(19));
    uint32_t modeColour200 = DacColour(200);
    ResetMachine();
    gifenc::Image image = NoiseImage(40, 30, 4);
    gifenc::Options options;
    options.localTable = true;
    GifLoad load = LoadGif(gifenc::Encode(image, options), 0);
    ASSERT_EQ(load.status, LoadDone) << LoadStatusName(load.status);
    EXPECT_EQ(displayInfo.currentMode, 19);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(palette[i].red, image.palette[3 * i] >> 2);
        EXPECT_EQ(palette[i].green, image.palette[3 * i + 1] >> 2);
        EXPECT_EQ(palette[i].blue, image.palette[3 * i + 2] >> 2);
    }
    EXPECT_EQ((uint32_t{palette[200].red} << 16) | (palette[200].green << 8) | palette[200].blue, modeColour200);
    EXPECT_EQ(load.rows[10], RowOf(image, 10));
}

// The colour table on each kind of display: single remaps below 16 colours, the DAC in
// one block from 16 colours, the two-entry mapping for 2 colours or a 1-bit display.
TEST_F(GifStreamTest, ColourTableReachesTheDisplay) {
    struct Case {
        int bits;
        int16_t mode;
        bool singleRemaps, block, twoEntries;
    };
    const std::vector<Case> cases = {
        {8, 18, false, true, false},   // 256 colours on a 16-colour display
        {2, 18, true, false, false},   // 4 colours on a 16-colour display
        {1, 18, true, false, true},    // 2 colours on a 16-colour display (0xFFFFFF refused)
        {1, 14, true, false, true},    // the same where the library clamps to 63
        {8, 17, false, false, true},   // 256 colours on a 1-bit display
        {4, 19, false, true, false},
        {3, 19, true, false, false},
    };
    const int32_t sentinel = 0x00030201;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits in mode " << c.mode);
        ResetMachine();
        int count = 1 << c.bits;
        std::vector<uint8_t> table;
        for (int i = 0; i < count; ++i) table.insert(table.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
        PrepareGifLoad(table, c.mode);
        ASSERT_EQ(OpenImageFile(), 0);
        ASSERT_NE(ChooseVideoMode(), 0);
        imageInfo.bitsPerPixel = static_cast<int16_t>(c.bits);
        for (int32_t& entry : remapTable) entry = sentinel;
        std::vector<uint32_t> dacBefore;
        for (int i = 0; i < 256; ++i) dacBefore.push_back(DacColour(i));

        GifColourTable read;
        ReadGifColourTable(static_cast<int16_t>(c.bits), &read);
        EXPECT_EQ(LoadGifColourTable(static_cast<int16_t>(c.bits), read), 1);

        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(palette[i].red, i >> 2);
            ASSERT_EQ(palette[i].green, (255 - i) >> 2);
            ASSERT_EQ(palette[i].blue, ((i * 7) & 0xFF) >> 2);
        }
        auto shown = [&](int i) {
            return (uint32_t{palette[i].red} << 16) | (palette[i].green << 8) | palette[i].blue;
        };
        for (int i = 0; i < 16; ++i) {
            int32_t want = sentinel;
            if (c.singleRemaps && i < count) want = (palette[i].blue << 16) | (palette[i].green << 8) | palette[i].red;
            if (c.twoEntries && i < 2) want = i == 0 ? 0 : 0x00FFFFFF;
            EXPECT_EQ(remapTable[i], want) << "remap entry " << i;
        }
        for (int i = 0; i < 256; ++i) {
            uint32_t want = dacBefore[i];
            if ((c.singleRemaps || c.block) && i < count) want = shown(i);
            if (c.twoEntries && c.mode == 14) {   // the library clamps 0xFF to 63 here
                if (i == 0) want = 0;
                else if (i == 1) want = 0x3F3F3F;
                else if (i < 16) want = 0x010203;   // the sentinel, as red 1, green 2, blue 3
            }
            ASSERT_EQ(DacColour(i), want) << "DAC " << i;
        }
    }
}

TEST_F(GifStreamTest, ColourTableCutShortKeeps0xFF) {
    PrepareGifLoad({0x40, 0x80, 0xC0, 0x44}, 18);
    ASSERT_EQ(OpenImageFile(), 0);
    ASSERT_NE(ChooseVideoMode(), 0);
    imageInfo.bitsPerPixel = 4;
    GifColourTable read;
    ReadGifColourTable(4, &read);
    LoadGifColourTable(4, read);
    EXPECT_EQ(palette[0].red, 0x10);
    EXPECT_EQ(palette[0].blue, 0x30);
    EXPECT_EQ(palette[1].red, 0x11);
    EXPECT_EQ(palette[1].green, 0xFF);
    EXPECT_EQ(palette[15].blue, 0xFF);
}

TEST_F(GifStreamTest, ByteReaderAcrossWindowsAndAtTheEnd) {
    std::vector<uint8_t> bytes(50000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
    PlaceGif(bytes);
    ASSERT_EQ(OpenImageFile(), 0);
    for (size_t i = 0; i < bytes.size(); ++i) {
        int16_t value = ReadImageByte();
        ASSERT_EQ(value, bytes[i]) << "byte " << i;
    }
    EXPECT_EQ(imageFile.windowStart, 40960u);
    EXPECT_EQ(ReadImageByte(), -1);
    EXPECT_EQ(ReadImageByte(), -1);
    EXPECT_EQ(ExpectImageByte(0), 0);
    EXPECT_EQ(ReadImageWord(), -1);   // 0xFFFF
}

TEST_F(GifStreamTest, WordMissingItsHighByte) {
    PlaceGif({0x34, 0x12, 0x56});
    ASSERT_EQ(OpenImageFile(), 0);
    EXPECT_EQ(ReadImageWord(), 0x1234);
    EXPECT_EQ(static_cast<uint16_t>(ReadImageWord()), 0xFF56);
}

}  // namespace

namespace {

class GifRowsTest : public MachineTest {};

// Each completed row is reduced to the display's colours before it is drawn and stored:
// on a 16-colour display the screen and the store hold the same reduced indices, drawn
// at the row's own place also when the rows arrive interlaced.
TEST_F(GifRowsTest, RowsAreReducedBeforeTheyAreShownAndStored) {
    gifenc::Image image = NoiseImage(64, 40, 8);
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "plain");
        ResetMachine();
        gifenc::Options options;
        options.interlaced = interlaced;
        GifLoad load = LoadGif(gifenc::Encode(image, options), 18);
        ASSERT_EQ(load.status, LoadDone) << LoadStatusName(load.status);
        ASSERT_EQ(displayInfo.bitsPerPixel, 4);
        ASSERT_EQ(load.rows.size(), 40u);
        bool reduced = false;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 64; ++x) {
                ASSERT_LT(load.rows[y][x], 16) << "pixel (" << x << ", " << y << ")";
                ASSERT_EQ(ScreenPixelIndex(x, y), load.rows[y][x]) << "pixel (" << x << ", " << y << ")";
                reduced = reduced || load.rows[y][x] != image.pixels[y * 64 + x];
            }
        }
        EXPECT_TRUE(reduced);
    }
}

// A row the store cannot take (the work file's disk is full) ends the load with 2; the
// rows stored before it stay.
TEST_F(GifRowsTest, RowTheStoreCannotTakeFailsTheLoad) {
    gifenc::Image image = NoiseImage(1000, 200, 8);
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "plain");
        ResetMachine();
        PlatformConfigureForTest("MEMORY_KB", "100");   // no memory block: the work file
        SetDiskSpace(5 + 1000 * 65 + 10);
        gifenc::Options options;
        options.interlaced = interlaced;
        GifLoad load = LoadGif(gifenc::Encode(image, options));
        EXPECT_EQ(load.status, LoadFailed) << LoadStatusName(load.status);
        EXPECT_EQ(rowStore.memoryBlock, nullptr);
        EXPECT_EQ(gifState.endFlag, 1);
        // Plain rows go out in batches of 65: the first batch fits, the second does not.
        // Interlaced rows are written one by one: the 66th (row 62 of the third pass) fails.
        ASSERT_EQ(load.rows.size(), 200u);
        std::vector<int> kept;
        if (interlaced) {
            for (int y = 0; y < 200; y += 4) kept.push_back(y);   // the first two passes
        } else {
            for (int y = 0; y < 65; ++y) kept.push_back(y);
        }
        for (int y : kept) ASSERT_EQ(load.rows[y], RowOf(image, y)) << "row " << y;
        EXPECT_EQ(gifState.pass, interlaced ? 2 : 0);
    }
}

// The LZW decoder is set up by the image's first code, not by the header work: a file
// that ends before its image data leaves it as the reset left it.
TEST_F(GifRowsTest, DecoderIsSetUpByTheFirstCode) {
    std::vector<uint8_t> file = gifenc::Encode(NoiseImage(4, 3, 2));
    ASSERT_EQ(StartGifByHand(file), LoadContinue);
    EXPECT_EQ(gifState.codesStarted, 0);
    EXPECT_EQ(DecodeGifCode(gifState.minimumCodeSize, imageInfo.height), 1);
    EXPECT_EQ(gifState.codesStarted, 1);

    ResetMachine();
    std::vector<uint8_t> trailerFirst(file.begin(), file.begin() + 13 + 12);
    trailerFirst.push_back(0x3B);
    GifLoad load = LoadGif(trailerFirst);
    EXPECT_EQ(load.status, LoadDone);
    EXPECT_EQ(gifState.codesStarted, 0);
}

// On a two-colour display the lighter of a two-colour image's colours is white: a
// table of white, then black, has its values swapped.
TEST_F(GifStreamTest, LighterOfTwoColoursIsWhiteOnATwoColourDisplay) {
    std::vector<uint8_t> file = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0,
                                 255, 255, 255, 0, 0, 0,                // white, black
                                 0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0,      // descriptor
                                 2, 2, 0x44, 0x0A, 0, 0x3B};           // pixels 0, 1
    std::string path = WriteScratchFile("light.gif", file);
    GifLoad load = LoadGifFile(path, 17);
    ASSERT_EQ(load.status, LoadDone);
    EXPECT_EQ(load.rows, (std::vector<std::vector<uint8_t>>{{1, 0}}));
}

// The browsing probe's header check walks the blocks through the image reader, lent to
// the probed file: past the bytes the probe read, through local colour tables and to a
// file's cut end, while the shown animation's reader (its file kept open) stays as it was.
TEST_F(GifStreamTest, ProbeCheckWalksTheFileAndLeavesTheShownImagesReader) {
    std::vector<uint8_t> longComment = {0x21, 0xFE};
    for (int i = 0; i < 8; ++i) {
        longComment.push_back(255);
        longComment.insert(longComment.end(), 255, 'c');
    }
    longComment.push_back(0);
    std::vector<uint8_t> localTable(3 * 256, 7);
    const std::vector<uint8_t> image = Descriptor(2, 1) + TwoPixels;
    std::vector<uint8_t> cutComment = Header(2, 1, 0) + longComment;
    cutComment.resize(1500);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int16_t taken;
        const char* reason;
    };
    const Case cases[] = {
        // A screen too wide for an animation, fine for a still: only the second image,
        // beyond the bytes the probe read, tells them apart.
        {"a too wide animation, its second image behind a long comment", Header(40000, 1, 0) + image + longComment + image + Trailer,
         0, "a GIF animation of 40000 x 1 pixels"},
        {"a too wide screen with one image", Header(40000, 1, 0) + image + longComment + Trailer, 1, ""},
        {"a 0-wide image behind a long comment", Header(2, 1, 0) + longComment + Descriptor(0, 1) + TwoPixels + Trailer, 0,
         "a GIF image of 0 x 1 pixels"},
        {"a second image behind a local table past the probed bytes",
         Header(40000, 1, 0) + longComment + Descriptor(2, 1, 0x87) + localTable + TwoPixels + image + Trailer, 0,
         "a GIF animation of 40000 x 1 pixels"},
        {"a file cut inside a long comment", cutComment, 1, ""},
        {"a descriptor cut short", Header(2, 1, 0) + longComment + std::vector<uint8_t>{0x2C, 0, 0, 0, 0, 0}, 0,
         "a GIF image of 65280 x 65535 pixels"},
    };

    // The shown image: a two-frame animation, whose file stays open for its frames.
    ASSERT_EQ(LoadGif(Header(2, 1, 0x80) + image + image + Trailer).status, LoadDone);
    ASSERT_EQ(imageFile.kept, 1);
    ASSERT_NE(imageFile.handle, 0);
    const ImageFile shown = imageFile;
    std::vector<uint8_t> window(imageFile.buffer, imageFile.buffer + imageFile.held);
    uint32_t filePosition = 0;
    DosSeekFile(imageFile.handle, 0, DosSeekCurrent, &filePosition);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = WriteScratchFile("probed.gif", c.bytes);
        EXPECT_EQ(RecogniseImage(file.c_str(), 1), c.taken);
        if (!c.taken) {
            EXPECT_EQ(std::string(loadReason).rfind(c.reason, 0), 0u) << loadReason;
        }
        EXPECT_EQ(imageFile.handle, shown.handle);
        EXPECT_EQ(imageFile.buffer, shown.buffer);
        EXPECT_EQ(imageFile.windowStart, shown.windowStart);
        EXPECT_EQ(imageFile.held, shown.held);
        EXPECT_EQ(imageFile.position, shown.position);
        EXPECT_EQ(imageFile.cursor, shown.cursor);
        EXPECT_EQ(std::vector<uint8_t>(imageFile.buffer, imageFile.buffer + imageFile.held), window);
        uint32_t position = 0;
        DosSeekFile(imageFile.handle, 0, DosSeekCurrent, &position);
        EXPECT_EQ(position, filePosition);
    }
}

}  // namespace
