// Files dropped on the window reach the program as one request of NUL-terminated paths.
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/frontend.h"
#include "tests/support.h"

namespace {

using OpenRequestTest = MachineTest;

// Asks for the request's size, takes it into a buffer of exactly that many bytes and splits it
// into paths. With no request waiting the size is 0, and the early return keeps the empty buffer
// from being read.
std::vector<std::string> Take() {
    std::vector<std::string> paths;
    uint32_t size = DosOpenRequestSize();
    if (size == 0) return paths;
    std::vector<char> buffer(size);
    uint32_t count = DosTakeOpenRequest(buffer.data(), size);
    // A path ends with its own NUL, so length plus one lands on the next path or on the NUL that
    // ends the list.
    for (const char* path = buffer.data(); *path; path += std::string(path).size() + 1) paths.emplace_back(path);
    EXPECT_EQ(count, paths.size());
    EXPECT_EQ(buffer.back(), 0) << "an empty string ends the list";
    return paths;
}

TEST_F(OpenRequestTest, PathsComeAsOneRequestTakenOnce) {
    EXPECT_EQ(DosOpenRequestSize(), 0u);
    const char* paths[] = {"/pictures/a b.gif", "", "/pictures/folder"};
    RequestOpen(paths, 3);
    // sizeof counts a literal's NUL: 18 + 17 + 1 for the end of the list makes 36.
    EXPECT_EQ(DosOpenRequestSize(), sizeof "/pictures/a b.gif" + sizeof "/pictures/folder" + 1);
    EXPECT_EQ(Take(), (std::vector<std::string>{"/pictures/a b.gif", "/pictures/folder"})) << "empty paths left out";
    EXPECT_EQ(DosOpenRequestSize(), 0u) << "taken";
    EXPECT_TRUE(Take().empty());
}

TEST_F(OpenRequestTest, ALaterRequestReplacesOneNotTakenAndASmallBufferTakesNothing) {
    const char* first[] = {"one.gif", "two.gif"};
    const char* second[] = {"three.gif"};
    RequestOpen(first, 2);
    RequestOpen(second, 1);
    char small[4];
    // Four bytes cannot hold "three.gif"; the refused take must leave the request waiting for the
    // next one.
    EXPECT_EQ(DosTakeOpenRequest(small, sizeof small), 0u);
    EXPECT_EQ(Take(), (std::vector<std::string>{"three.gif"}));
    const char* nothing[] = {""};
    RequestOpen(nothing, 1);
    EXPECT_EQ(DosOpenRequestSize(), 0u) << "a request of no path is none";
}

}  // namespace
