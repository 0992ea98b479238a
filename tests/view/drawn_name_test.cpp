// Names as the PC's font draws them: quoted where they hold what would act on the
// screen, then in the PC's code page.
#include <gtest/gtest.h>

#include <string>

#include "view/drawn_name.h"

namespace {

std::string Drawn(const std::string& name, uint16_t size = 200) {
    char out[200];
    MakeDrawableName(name.c_str(), out, size);
    return out;
}

TEST(DrawnName, KeepsToItsRowInThePcsCodePage) {
    struct Case {
        const char* name;
        const char* drawn;
    } cases[] = {
        {"porsche.gif", "porsche.gif"},
        {"two words.gif", "two words.gif"},
        {"na\xC3\xAFve caf\xC3\xA9.gif", "na\x8bve caf\x82.gif"},                 // Latin-1 letters the page has
        {"\xC2\xBD stra\xC3\x9F" "e.gif", "\xAB stra\xE1" "e.gif"},              // ½ and ß
        {"\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90\xE2\x96\x88.gif", "\xDA\xC4\xBF\xDB.gif"},   // box and block
        {"\xE6\x97\xA5\xE6\x9C\xAC.gif", "??.gif"},                               // one ? per character
        {"\xF0\x9F\x98\x80.gif", "?.gif"},
        {"\xC5\x81\xC3\xB3" "d\xC5\xBA.gif", "?\xA2" "d?.gif"},
        // What would move the text or act on a terminal is quoted, as messages quote it.
        {"a\nb.gif", "$'a\\012b.gif'"},
        {"\n\n\nSPOOF.gif", "$'\\012\\012\\012SPOOF.gif'"},
        {"tab\there.gif", "$'tab\\011here.gif'"},
        {"\x1b[31mred.gif", "$'\\033[31mred.gif'"},
        {"bad\xFF.gif", "$'bad\\377.gif'"},
        {"it's\n.gif", "$'it\\'s\\012.gif'"},
    };
    for (const Case& c : cases) EXPECT_EQ(Drawn(c.name), c.drawn) << c.name;
}

TEST(DrawnName, IsCutToItsRoomWithoutOverrun) {
    EXPECT_EQ(Drawn("caf\xC3\xA9.gif", 5), "caf\x82");
    EXPECT_EQ(Drawn("abc", 1), "");
    std::string name(300, 'x');
    name[150] = '\n';
    std::string drawn = Drawn(name);
    EXPECT_LT(drawn.size(), 200u);
    EXPECT_EQ(drawn.find('\n'), std::string::npos);
}

}  // namespace
