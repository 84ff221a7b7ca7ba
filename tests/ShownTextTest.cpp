// Names made safe to show on a terminal and in the window.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "operations/ShownText.h"
#include "tests/TestPlatform.h"

using namespace umorvek;

TEST(ShownSafely, EscapesWhatATerminalWouldObey)
{
    const std::pair<std::string, std::string> Cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"a\nFile encrypted... b", "a\\nFile encrypted... b"},
        {"\a\b\t\v\f\r", "\\a\\b\\t\\v\\f\\r"},
        {"red\033[31m", "red\\033[31m"},
        {std::string("nul\0x", 5), "nul\\000x"},
        {"\x01\x1f\x7f", "\\001\\037\\177"},
        {"back\\slash", test::BackslashSeparatesFolders ? "back\\slash" : "back\\\\slash"},
        {"Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9d\x84\x9e", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9d\x84\x9e"},
        {"\xc2\xa0\xef\xbf\xbf\xf4\x8f\xbf\xbf", "\xc2\xa0\xef\xbf\xbf\xf4\x8f\xbf\xbf"},
        {"\xc2\x9b" "2J", "\\302\\233" "2J"},            // a C1 control, the one-byte CSI
        {"lat\xe9n", "lat\\351n"},                     // Latin-1, not UTF-8
        {"\xc0\xaf", "\\300\\257"},                    // overlong
        {"\xed\xa0\x80", "\\355\\240\\200"},           // a surrogate
        {"\xf4\x90\x80\x80", "\\364\\220\\200\\200"},  // past U+10FFFF
        {"\xe2\x82" "x", "\\342\\202x"},               // a sequence cut short
        {"end\xe2\x82", "end\\342\\202"},
        {"\x80\xbf", "\\200\\277"},                    // continuation bytes alone
    };
    for (const auto& [Text, Shown] : Cases)
        EXPECT_EQ(ShownSafely(Text), Shown) << ::testing::PrintToString(Text);

    // No byte alone reaches the terminal as anything but printable ASCII, and
    // no two look alike.
    std::map<std::string, int> Seen;
    for (int Byte = 0; Byte < 256; ++Byte) {
        const std::string Shown = ShownSafely(std::string(1, static_cast<char>(Byte)));
        for (const char C : Shown)
            EXPECT_TRUE(C >= 0x20 && C < 0x7F) << Byte;
        EXPECT_TRUE(Seen.emplace(Shown, Byte).second) << Byte << " looks like " << Seen[Shown];
    }
}
