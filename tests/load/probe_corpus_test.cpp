// The probe that folder browsing counts files with, over every real file of the corpus:
// it takes a file exactly when the load does not refuse it, so a count made by probing
// is the count of files that load.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "load/load.h"
#include "platform/graph.h"
#include "shell/viewer.h"
#include "tests/support.h"

namespace {

TEST(ProbeCorpusTest, ProbeTakesExactlyTheFilesTheLoadDoesNotRefuse) {
    std::vector<std::string> files;
    for (const char* folder : {"gif", "bmp", "pcx"}) {
        std::string dir = CorpusPath(folder);
        if (dir.empty()) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path().string());
    }
    if (files.empty()) GTEST_SKIP() << "no corpus";
    std::sort(files.begin(), files.end());
    int taken = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        ResetMachine();
        int16_t probed = RecogniseImage(file.c_str(), 0);
        SetImagePaths(file, ScratchDir() + "/vwrtmp.$$$");
        _setvideomode(19);
        int16_t status = LoadImage(19, 1);
        EXPECT_EQ(probed, status != LoadBadFile ? 1 : 0) << LoadStatusName(status) << ": " << loadReason;
        taken += probed;
    }
    printf("%d of %zu files taken by the probe\n", taken, files.size());
}

}  // namespace
