#include "cli/Terminal.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "cli/Console.h"
#include "crypto/Tools.h"

namespace umorvek::cli {

namespace {

inline constexpr std::size_t FillerLength = 125;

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

bool ReadAllInto(int Fd, std::string& Bytes, std::size_t Most)
{
    Bytes.clear();
    Bytes.reserve(std::max(FillerLength, Most) + 1);
    Bytes.resize(Most + 1);
    std::size_t Done = 0;
    long Got = 0;
    while (Done < Bytes.size() && (Got = ReadSome(Fd, Bytes.data() + Done, Bytes.size() - Done)) > 0)
        Done += static_cast<std::size_t>(Got);
    if (Got < 0) {
        const int Error = errno;
        SecureZero(Bytes.data(), Bytes.size());
        Bytes.clear();
        errno = Error;
        return false;
    }
    Bytes.resize(Done);
    return true;
}

TAnswer AskPasswordOnTerminal(const TTerminal& Terminal, const char* Prompt, std::string& Password)
{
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
