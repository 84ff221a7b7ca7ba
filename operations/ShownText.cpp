#include "operations/ShownText.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/Unicode.h"

namespace umorvek {

namespace {

// One byte of a name that may not reach the terminal as it is: its C
// escape where it has a common one, else three octal digits.
void AppendEscaped(std::string& Shown, unsigned char Byte)
{
    static constexpr std::pair<unsigned char, char> Named[] = {
        {'\\', '\\'}, {'\a', 'a'}, {'\b', 'b'}, {'\t', 't'}, {'\n', 'n'}, {'\v', 'v'}, {'\f', 'f'}, {'\r', 'r'},
    };
    Shown += '\\';
    for (const auto& [Code, Letter] : Named)
        if (Byte == Code) {
            Shown += Letter;
            return;
        }
    Shown += static_cast<char>('0' + (Byte >> 6));
    Shown += static_cast<char>('0' + ((Byte >> 3) & 7));
    Shown += static_cast<char>('0' + (Byte & 7));
}

// The characters that show nothing, or reorder or hide the text beside
// them: Unicode's default-ignorable ones (zero-width spaces and joiners, the
// bidirectional controls, the soft hyphen, the fillers that look like a
// blank, the tags), the line and paragraph separators and the interlinear
// annotation controls. The variation selectors stay: they only choose a
// glyph's form, as an emoji's, and move or hide nothing.
bool HidesOrReorders(char32_t Code)
{
    static constexpr std::pair<char32_t, char32_t> Ranges[] = {
        {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},   {0x115F, 0x1160},   {0x17B4, 0x17B5},
        {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x206F},   {0x3164, 0x3164},
        {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},   {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
        {0xE0000, 0xE00FF}, {0xE01F0, 0xE0FFF},
    };
    // The first range that does not end below Code.
    const auto Range = std::lower_bound(std::begin(Ranges), std::end(Ranges), Code,
                                        [](const auto& Each, char32_t Wanted) { return Each.second < Wanted; });
    return Range != std::end(Ranges) && Range->first <= Code;
}

// Where the backslash separates folders it is in every path and in no name:
// escaped, it would only double every separator.
bool BackslashSeparatesFolders()
{
    static const bool Separates = !platform::FolderPart("\\").empty();
    return Separates;
}

} // namespace

std::string ShownSafely(std::string_view Text)
{
    std::string Shown;
    while (!Text.empty()) {
        const auto Byte = static_cast<unsigned char>(Text.front());
        const auto [Length, Code] = platform::DecodeUtf8(Text);
        if (Length == 0) {
            AppendEscaped(Shown, Byte);
            Text.remove_prefix(1);
            continue;
        }
        // U+0080 to U+009F are the C1 controls, which some terminals obey.
        const bool Control = Code < 0x20 || (Code >= 0x7F && Code < 0xA0);
        if (Control || (Byte == '\\' && !BackslashSeparatesFolders()) || HidesOrReorders(Code)) {
            for (const char Part : Text.substr(0, Length))
                AppendEscaped(Shown, static_cast<unsigned char>(Part));
        } else {
            Shown.append(Text.substr(0, Length));
        }
        Text.remove_prefix(Length);
    }
    return Shown;
}

} // namespace umorvek
