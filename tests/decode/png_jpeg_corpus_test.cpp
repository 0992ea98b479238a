// Real PNG and JPEG files that other projects wrote, decoded by the PNG and JPEG decoders
// and compared pixel for pixel with Pillow's decode (the same libjpeg-turbo, with the same
// settings). Files Pillow cannot decode must end with a reason, or be listed with why they
// read here; files listed as differing say why. Every decode gives back all its memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/decode/library_decode.h"
#include "tests/support.h"

namespace {

// Files whose pixels differ from Pillow's on purpose, or that Pillow refuses and that
// decode here without a reason, each with why.
using Listed = std::map<std::string, const char*>;

struct Tally {
    int files = 0, pillowReads = 0, matched = 0, refusedWithReason = 0;
};

Tally CheckFiles(const std::string& what, const std::vector<std::string>& files, bool png, const Listed& differing,
                 const Listed& readAnyway) {
    Tally tally;
    std::vector<PillowPicture> pillow = RunPillow(files);
    for (size_t n = 0; n < files.size(); ++n) {
        std::string name = std::filesystem::path(files[n]).filename().string();
        SCOPED_TRACE(name);
        ResetMachine();
        DecodedPicture have = png ? DecodePngBytes(ReadWholeFile(files[n])) : DecodeJpegBytes(ReadWholeFile(files[n]));
        ++tally.files;
        EXPECT_EQ(have.memoryKept, 0u) << "DOS memory not given back";
        if (!pillow[n].read) {
            bool reasoned = (have.status != 0 || have.failed) && !have.reason.empty();
            if (reasoned) ++tally.refusedWithReason;
            EXPECT_TRUE(reasoned || readAnyway.count(name) != 0)
                << "Pillow: " << pillow[n].error << "; here status " << have.status << ", " << have.rows
                << " rows, reason \"" << have.reason << "\"";
            continue;
        }
        ++tally.pillowReads;
        std::string difference = have.status == 0 ? FirstDifference(have, pillow[n]) : "status " + std::to_string(have.status) + ": " + have.reason;
        if (difference.empty()) ++tally.matched;
        auto listed = differing.find(name);
        if (listed == differing.end()) {
            EXPECT_EQ(difference, "") << have.reason;
        } else {
            EXPECT_NE(difference, "") << "listed as differing (" << listed->second << ") but matches";
        }
    }
    printf("%s: %d files, Pillow reads %d, %d of them exactly the same here; %d of the rest end with a reason\n",
           what.c_str(), tally.files, tally.pillowReads, tally.matched, tally.refusedWithReason);
    return tally;
}

TEST(PngCorpusTest, EveryFileMatchesPillowOrEndsWithAReason) {
    if (CorpusFiles("png").empty()) GTEST_SKIP() << "no corpus";
    CheckFiles("png", CorpusFiles("png"), true, {}, {});
}

TEST(JpegCorpusTest, EveryFileMatchesPillowOrEndsWithAReason) {
    if (CorpusFiles("jpeg").empty()) GTEST_SKIP() << "no corpus";
    // Pillow's own walk of the segments stops at what libjpeg reads past.
    Listed readAnyway = {
        {"commons_0x00-to-0xFF-between-segments.jpg", "stray bytes between segments, which libjpeg skips"},
        {"twelvemonkeys_0x00-to-0xFF-between-segments.jpg", "stray bytes between segments, which libjpeg skips"},
        {"twelvemonkeys_jfif-bogus-empty-jfif-segment.jpg", "an empty JFIF segment, which libjpeg skips"},
    };
    CheckFiles("jpeg", CorpusFiles("jpeg"), false, {}, readAnyway);
}

// The PNG suite: its corrupt files (x*.png) end with a reason, the others match Pillow.
TEST(PngSuiteTest, EveryFileMatchesPillowAndTheCorruptOnesEndWithAReason) {
    std::vector<std::string> files, corrupt;
    if (std::string(PNGSUITE_DIR).empty() || !std::filesystem::is_directory(PNGSUITE_DIR)) GTEST_SKIP() << "no PNG suite";
    for (const auto& entry : std::filesystem::directory_iterator(PNGSUITE_DIR)) {
        std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".png") continue;
        (name[0] == 'x' ? corrupt : files).push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    std::sort(corrupt.begin(), corrupt.end());
    CheckFiles("PNG suite", files, true, {}, {});
    for (const std::string& file : corrupt) {
        SCOPED_TRACE(file);
        ResetMachine();
        DecodedPicture have = DecodePngBytes(ReadWholeFile(file));
        EXPECT_TRUE(have.status != 0 || have.failed) << "read whole";
        EXPECT_NE(have.reason, "");
        EXPECT_EQ(have.memoryKept, 0u);
    }
}

}  // namespace
