#include "cli/Terminal.h"

#include <cerrno>

#include "cli/Console.h"
#include "crypto/Tools.h"

namespace umorvek::cli {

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

bool ReadLineInto(int Fd, TSecretText& Line)
{
    Line.clear();
    // One byte at a time: no buffer of ours holds more than the line, and
    // whatever follows the line stays unread.
    char Byte = 0;
    long Got;
    while ((Got = ReadSome(Fd, &Byte, 1)) > 0 && Byte != '\n')
        Line.push_back(Byte);
    SecureZero(&Byte, 1);
    if (Got < 0) {
        const int Error = errno;
        Line.clear();
        errno = Error;
        return false;
    }
    if (!Line.empty() && Line.back() == '\r')
        Line.pop_back();
    return true;
}

bool ReadAllInto(int Fd, TSecretText& Bytes, std::size_t Most)
{
    Bytes.clear();
    Bytes.resize(Most + 1);
    std::size_t Done = 0;
    long Got = 0;
    while (Done < Bytes.size() && (Got = ReadSome(Fd, Bytes.data() + Done, Bytes.size() - Done)) > 0)
        Done += static_cast<std::size_t>(Got);
    if (Got < 0) {
        const int Error = errno;
        Bytes.clear();
        errno = Error;
        return false;
    }
    Bytes.resize(Done);
    return true;
}

TAnswer AskPasswordOnTerminal(const TTerminal& Terminal, const char* Prompt, TSecretText& Password)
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
    TSecretText Answer;
    ReadLineInto(Terminal.InFd, Answer);
    for (char& C : Answer)
        if (C >= 'A' && C <= 'Z')
            C = static_cast<char>(C - 'A' + 'a');
    const std::string_view Said = Answer;
    return Said == "y" || Said == "yes";
}

} // namespace umorvek::cli
