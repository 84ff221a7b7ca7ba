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

// What shows nothing or turns the text around it shows as its bytes, so
// that invoice<U+202E>txt.exe cannot pass for invoiceexe.txt; the
// characters beside those ranges, and the variation selectors, stay.
TEST(ShownSafely, EscapesWhatHidesOrReordersTheText)
{
    const std::pair<std::string, std::string> Cases[] = {
        {"invoice\u202Etxt.exe", "invoice\\342\\200\\256txt.exe"},
        {"a\u200Bb", "a\\342\\200\\213b"},            // zero-width space
        {"\u200C\u200D", "\\342\\200\\214\\342\\200\\215"}, // zero-width non-joiner and joiner
        {"\u200E\u200F", "\\342\\200\\216\\342\\200\\217"}, // left-to-right and right-to-left marks
        {"\u202A\u202D", "\\342\\200\\252\\342\\200\\255"}, // embeddings and overrides
        {"\u2066\u2069", "\\342\\201\\246\\342\\201\\251"}, // isolates
        {"\u061C", "\\330\\234"},                     // Arabic letter mark
        {"\u2028\u2029", "\\342\\200\\250\\342\\200\\251"}, // line and paragraph separators
        {"\u2060\u2064\u206F", "\\342\\201\\240\\342\\201\\244\\342\\201\\257"}, // word joiner, invisible operators
        {"\uFEFFname", "\\357\\273\\277name"},        // zero-width no-break space
        {"soft\u00ADhyphen", "soft\\302\\255hyphen"},
        {"\u034F\u180E\u115F\u1160\u17B4\u3164\uFFA0",
         "\\315\\217\\341\\240\\216\\341\\205\\237\\341\\205\\240\\341\\236\\264\\343\\205\\244\\357\\276\\240"},
        {"\uFFF9\uFFFB", "\\357\\277\\271\\357\\277\\273"}, // interlinear annotation
        {"\U0001BCA0\U0001D173", "\\360\\233\\262\\240\\360\\235\\205\\263"},
        {"\U000E0001\U000E0041\U000E007F", "\\363\\240\\200\\201\\363\\240\\201\\201\\363\\240\\201\\277"}, // tags
        // Just beside the ranges, and what only chooses a glyph's form.
        {"\u200A\u2010\u2027\u202F\u205F\u2070", "\u200A\u2010\u2027\u202F\u205F\u2070"},
        {"\u2764\uFE0F \u180B \U000E0100", "\u2764\uFE0F \u180B \U000E0100"},
        {"\u00AC\u00AE\u0600\uFFFC", "\u00AC\u00AE\u0600\uFFFC"},
    };
    for (const auto& [Text, Shown] : Cases)
        EXPECT_EQ(ShownSafely(Text), Shown) << ::testing::PrintToString(Text);
}
