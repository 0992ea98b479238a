// The window's legacy title text: Latin-1 where every character has a byte there, else
// ASCII with "?" for the rest.
#include <gtest/gtest.h>

#include "frontends/sdl_legacy_title.h"

namespace {

TEST(LegacyTitle, IsLatin1WhereItCanBeElseAscii) {
    struct Case {
        const char* utf8;
        const char* legacy;
    } cases[] = {
        {"porsche.gif - viewer", "porsche.gif - viewer"},
        {"na\xC3\xAFve caf\xC3\xA9.gif - viewer", "na\xEFve caf\xE9.gif - viewer"},
        {"\xC2\xBD \xC3\x9F.gif", "\xBD \xDF.gif"},
        {"caf\xC3\xA9 \xE6\x97\xA5.gif", "caf? ?.gif"},         // one character without: all ASCII
        {"\xF0\x9F\x98\x80 x.gif", "? x.gif"},
        {"\xC2\x85.gif", "?.gif"},                            // a C1 control is no Latin-1 text
        {"cut\xC3", "cut?"},
    };
    for (const Case& c : cases) EXPECT_EQ(LegacyTitleText(c.utf8), c.legacy) << c.utf8;
}

}  // namespace
