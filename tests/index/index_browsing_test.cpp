// The index goes through browsing's doors: what browsing does with a folder's member and
// what the member's thumbnail shows agree, for pictures of each kind and for members
// changed after the listing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "index/thumbnails.h"
#include "load/load.h"
#include "image/video_mode.h"
#include "platform/dos.h"
#include "shell/browse.h"
#include "shell/image_list.h"
#include "shell/passed_over.h"
#include "shell/viewer.h"
#include "tests/image/colour_images.h"
#include "tests/support.h"
#include "tests/view/gif_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace colourtest;

// An uncompressed 24-bit Windows bitmap of one colour, rows padded to 4 bytes.
std::vector<uint8_t> Bmp24(int width, int height, uint8_t red, uint8_t green, uint8_t blue) {
    uint32_t rowBytes = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    uint32_t pixelBytes = rowBytes * static_cast<uint32_t>(height);
    std::vector<uint8_t> out = {'B', 'M'};
    for (uint32_t field : {54 + pixelBytes, 0u, 54u, 40u, static_cast<uint32_t>(width), static_cast<uint32_t>(height)})
        Put32(out, field);   // file size, reserved, pixel offset, header size, width, height
    Put16(out, 1);           // planes
    Put16(out, 24);          // bits per pixel
    for (uint32_t field : {0u, pixelBytes, 2835u, 2835u, 0u, 0u}) Put32(out, field);   // no compression ... no palette
    std::vector<uint8_t> row(rowBytes, 0);
    for (int x = 0; x < width; ++x) {
        row[3 * x] = blue;
        row[3 * x + 1] = green;
        row[3 * x + 2] = red;
    }
    for (int y = 0; y < height; ++y) out.insert(out.end(), row.begin(), row.end());
    return out;
}

std::vector<uint8_t> Indexed(int bits, int width, int height) {
    std::vector<PaletteEntry> colours(256, PaletteEntry{});
    colours[1] = PaletteEntry{40, 20, 63};
    return Bmp(bits, width, height, colours, [](int x, int y) { return uint8_t((x / 8 + y / 8) % 2); });
}

// A folder of b.bmp or b.gif (the member looked at) and c.bmp, listed; then the member changed.
class FolderMember : public MachineTest {
public:
    std::string folder;
    int writer = -1;   // keeps a FIFO's writer, so that reading it would never end

    void List(const std::string& member, const std::vector<uint8_t>& picture,
              const std::function<void(FolderMember&, const std::string&)>& change) {
        ResetMachine();
        if (folder.empty()) {
            folder = ScratchDir();
            fs::copy_file(WriteScratchFile("c.bmp", Indexed(8, 64, 48)), folder + "/c.bmp");
        }
        fs::remove(folder + "/b.bmp");
        fs::remove(folder + "/b.gif");
        fs::copy_file(WriteScratchFile(member, picture), folder + "/" + member);
        DosTempName(workFilePath, DosPathMax);
        std::string name = folder;
        char* names[] = {name.data()};
        ASSERT_EQ(ListImages(1, names), 2);
        if (change) {
            fs::remove(folder + "/" + member);
            change(*this, folder + "/" + member);
        }
    }
    void TearDown() override {
        if (writer >= 0) close(writer);
        ReleaseLoad();
        ResetMachine();
    }
};

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(FolderMember, BrowsingAndItsThumbnailAgree) {
    auto fifo = [](FolderMember& member, const std::string& path) {
        mkfifo(path.c_str(), 0600);
        member.writer = open(path.c_str(), O_RDWR | O_CLOEXEC);
    };
    auto removed = [](FolderMember&, const std::string&) {};
    struct Case {
        const char* what;
        const char* member;
        std::vector<uint8_t> picture;
        std::function<void(FolderMember&, const std::string&)> change;   // after the listing
        int16_t mode;                       // browsing shows the member in it; 0: passes it over
        uint16_t thumbWidth, thumbHeight;   // in the 640 x 480 index's 112 x 88 box
        const char* reason;                 // why it is passed over and its thumbnail crossed
    } cases[] = {
        // The 320 x 200 mode's pixels are 6:5 as tall as wide: 300 x 200 shows 300 x 240.
        {"300 x 200 at 8 bits", "b.bmp", Indexed(8, 300, 200), nullptr, 19, 110, 88, ""},
        {"300 x 200 at 24 bits", "b.bmp", Bmp24(300, 200, 200, 100, 50), nullptr, 19, 110, 88, ""},
        {"300 x 200 GIF at 4 bits", "b.gif", EncodeGif(PatternPicture(300, 200, 4)), nullptr, 19, 110, 88, ""},
        // Below that, and for other formats below 8 bits, the 640 x 480 modes: square pixels.
        {"300 x 200 GIF at 2 bits", "b.gif", EncodeGif(PatternPicture(300, 200, 2)), nullptr, 17, 112, 75, ""},
        {"320 x 200 BMP at 4 bits", "b.bmp", Indexed(4, 320, 200), nullptr, 18, 112, 70, ""},
        {"400 x 300 at 24 bits", "b.bmp", Bmp24(400, 300, 10, 200, 90), nullptr, 18, 112, 84, ""},
        {"a FIFO put in its place after the listing", "b.bmp", Indexed(8, 64, 48), fifo, 0, 0, 0,
         "not a regular file: a pipe or FIFO"},
        {"removed after the listing", "b.bmp", Indexed(8, 64, 48), removed, 0, 0, 0, "no such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Browsing: the member shown, or passed over at once with its reason and c.bmp shown.
        List(c.member, c.picture, c.change);
        testing::internal::CaptureStderr();
        auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(ShowFirstImage(), LoadDone);
        double browsing = MillisecondsSince(start);
        std::string said = testing::internal::GetCapturedStderr();
        if (c.mode != 0) {
            EXPECT_EQ(imageList.shown, 0);
            EXPECT_EQ(displayInfo.currentMode, c.mode);
        } else {
            EXPECT_EQ(imageList.shown, 1) << "c.bmp";
            EXPECT_NE(std::string(PassedOverText()).find(std::string(c.member) + ": " + c.reason), std::string::npos)
                << PassedOverText();
            EXPECT_NE(said.find(c.reason), std::string::npos) << said;
            EXPECT_LT(browsing, 200) << "nothing waits";
        }
        ReleaseLoad();
        if (writer >= 0) close(writer);
        writer = -1;

        // The index: the same member's thumbnail, from a fresh listing.
        List(c.member, c.picture, c.change);
        testing::internal::CaptureStderr();
        start = std::chrono::steady_clock::now();
        ASSERT_EQ(MakeThumbnail(0, 112, 88, 1000), 1);
        double index = MillisecondsSince(start);
        std::string indexSaid = testing::internal::GetCapturedStderr();
        Thumbnail* made = FindThumbnail(0);
        ASSERT_NE(made, nullptr);
        if (c.mode != 0) {
            EXPECT_EQ(made->failed, 0) << made->reason;
            EXPECT_EQ(made->width, c.thumbWidth);
            EXPECT_EQ(made->height, c.thumbHeight);
        } else {
            EXPECT_EQ(made->failed, 1);
            EXPECT_NE(made->reason.find(c.reason), std::string::npos) << made->reason;
            EXPECT_EQ(indexSaid, said) << "the same line on standard error";
            EXPECT_EQ(imageList.entries[0].state, EntryLeftOut) << "passed over by browsing's own door";
            EXPECT_EQ(ImagesInList(), 1);
            EXPECT_LT(index, 200) << "nothing waits";
        }
        ReleaseLoad();
        if (writer >= 0) close(writer);
        writer = -1;
    }
}

}  // namespace
