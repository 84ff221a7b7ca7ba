#include "cli/Terminal.h"

#include <cerrno>
#include <utility>

#include "cli/Console.h"
#include "crypto/Tools.h"

namespace umorvek::cli {

namespace {

inline constexpr std::size_t FillerLength = 125;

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

void AppendByte(std::string& Line, char Byte)
{
    if (Line.size() == Line.capacity()) {
        std::string Larger;
        Larger.reserve(2 * Line.capacity());
        Larger.append(Line);
        SecureZero(Line.data(), Line.size());
        Line.swap(Larger);
    }
    Line.push_back(Byte);
}

} // namespace

std::size_t Utf8SequenceLength(std::string_view Text)
{
    const auto Byte = [&](std::size_t I) { return static_cast<unsigned char>(Text[I]); };
    const unsigned char Lead = Byte(0);
    std::size_t Length = 0;
    unsigned char SecondLow = 0x80, SecondHigh = 0xBF;
    if (Lead >= 0xC2 && Lead <= 0xDF) {
        Length = 2;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Length = 3;
        SecondLow = Lead == 0xE0 ? 0xA0 : 0x80;
        SecondHigh = Lead == 0xED ? 0x9F : 0xBF;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Length = 4;
        SecondLow = Lead == 0xF0 ? 0x90 : 0x80;
        SecondHigh = Lead == 0xF4 ? 0x8F : 0xBF;
    }
    if (Length == 0 || Text.size() < Length || Byte(1) < SecondLow || Byte(1) > SecondHigh)
        return 0;
    for (std::size_t I = 2; I < Length; ++I)
        if ((Byte(I) & 0xC0) != 0x80)
            return 0;
    return Length;
}

bool WriteAll(int Fd, std::string_view Bytes)
{
    while (!Bytes.empty()) {
        const long Written = WriteSome(Fd, Bytes.data(), Bytes.size());
        if (Written <= 0) {
            if (Written == 0)
                errno = EIO;
            return false;
        }
        Bytes.remove_prefix(static_cast<std::size_t>(Written));
    }
    return true;
}

std::string ShownOnTerminal(std::string_view Text)
{
    std::string Shown;
    while (!Text.empty()) {
        const auto Byte = static_cast<unsigned char>(Text.front());
        const std::size_t Length = Byte < 0x80 ? 1 : Utf8SequenceLength(Text);
        if (Length == 0) {
            AppendEscaped(Shown, Byte);
            Text.remove_prefix(1);
            continue;
        }
        // U+0080 to U+009F are the C1 controls, which some terminals obey.
        const bool C1Control = Byte == 0xC2 && static_cast<unsigned char>(Text[1]) < 0xA0;
        if (Byte < 0x20 || Byte == 0x7F || (Byte == '\\' && BackslashInNames) || C1Control) {
            for (const char Part : Text.substr(0, Length))
                AppendEscaped(Shown, static_cast<unsigned char>(Part));
        } else {
            Shown.append(Text.substr(0, Length));
        }
        Text.remove_prefix(Length);
    }
    return Shown;
}

bool ReadLineInto(int Fd, std::string& Line)
{
    Line.clear();
    Line.reserve(FillerLength + 1);
    // One byte at a time: no buffer of ours holds more than the line, and
    // whatever follows the line stays unread.
    char Byte = 0;
    long Got;
    while ((Got = ReadSome(Fd, &Byte, 1)) > 0 && Byte != '\n')
        AppendByte(Line, Byte);
    SecureZero(&Byte, 1);
    if (Got < 0) {
        const int Error = errno;
        SecureZero(Line.data(), Line.size());
        Line.clear();
        errno = Error;
        return false;
    }
    if (!Line.empty() && Line.back() == '\r')
        Line.pop_back();
    return true;
}

TAnswer AskPasswordOnTerminal(const char* Prompt, std::string& Password)
{
    const TTerminal Terminal;
    if (!Terminal.Present())
        return TAnswer::NoTerminal;
    bool Read;
    {
        const TEchoOff Quiet(Terminal);
        WriteAll(Terminal.OutFd, Prompt);
        Read = ReadLineInto(Terminal.InFd, Password);
    }
    // The Enter that ended the line was not echoed.
    const int Error = errno;
    WriteAll(Terminal.OutFd, "\n");
    errno = Error;
    return Read ? TAnswer::Given : TAnswer::ReadFailed;
}

bool AskYesOnTerminal(const std::string& Text)
{
    const TTerminal Terminal;
    if (!Terminal.Present())
        return false;
    std::string Question = Text;
    for (char& C : Question)
        if (C == '\r')
            C = '\n';
    WriteAll(Terminal.OutFd, Question + "\n[y/N] ");
    std::string Answer;
    ReadLineInto(Terminal.InFd, Answer);
    for (char& C : Answer)
        if (C >= 'A' && C <= 'Z')
            C = static_cast<char>(C - 'A' + 'a');
    return Answer == "y" || Answer == "yes";
}

} // namespace umorvek::cli
