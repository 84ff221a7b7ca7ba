#include "operations/ShownText.h"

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
        const std::size_t Length = platform::DecodeUtf8(Text).Length;
        if (Length == 0) {
            AppendEscaped(Shown, Byte);
            Text.remove_prefix(1);
            continue;
        }
        // U+0080 to U+009F are the C1 controls, which some terminals obey.
        const bool C1Control = Byte == 0xC2 && static_cast<unsigned char>(Text[1]) < 0xA0;
        if (Byte < 0x20 || Byte == 0x7F || (Byte == '\\' && !BackslashSeparatesFolders()) || C1Control) {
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
