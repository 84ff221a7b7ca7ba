#include "cli/Password.h"

#include <cerrno>
#include <cstring>

#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "cli/Terminal.h"
#include "crypto/Tools.h"

namespace umorvek::cli {

namespace {

// The longest key Twofish takes: a longer password would only fail at the
// first file, or worse, after some.
constexpr std::size_t LongestPassword = 32;

TPasswordStop ReadFailure(const char* What)
{
    return {exitRunStopped, std::string("can't read the ") + What + ": " + std::strerror(errno) + "; no file was touched"};
}

// Asked on the terminal; on a second asking, compared with the first.
std::optional<TPasswordStop> Ask(const TTerminal& Terminal, const char* Prompt, TSecretText& Password)
{
    switch (AskPasswordOnTerminal(Terminal, Prompt, Password)) {
    case TAnswer::Given:
        return std::nullopt;
    case TAnswer::NoTerminal:
        return TPasswordStop{exitUsage, "no terminal to ask for the password on; give it with --password-stdin, "
                                        "--password-file, --password-fd, --key-file or --key-fd"};
    case TAnswer::ReadFailed:
        break;
    }
    return ReadFailure("password");
}

std::optional<TPasswordStop> AskTwice(const TTerminal& Terminal, TSecretText& Password)
{
    if (auto Stop = Ask(Terminal, "Enter Password: ", Password))
        return Stop;
    // A mistyped password would only show when the file is noise.
    // Zero-filled however the function ends.
    TSecretText Repeated;
    if (auto Stop = Ask(Terminal, "Repeat password: ", Repeated))
        return Stop;
    if (Repeated != Password)
        return TPasswordStop{exitRunStopped, "the two passwords differ; no file was touched"};
    return std::nullopt;
}

// Every byte, used whole: a key of random bytes holds line ends too.
std::optional<TPasswordStop> ReadKey(int Fd, TSecretText& Password)
{
    if (!ReadAllInto(Fd, Password, LongestPassword))
        return ReadFailure("key");
    if (Password.empty() || Password.size() > LongestPassword)
        return TPasswordStop{exitUsage, std::string("the key must be 1 to 32 bytes, not ") +
                                            (Password.empty() ? "0" : "33 or more") + "; no file was touched"};
    return std::nullopt;
}

// The first line. A file's end comes without waiting, so a file with more
// after its line is refused: most likely a key of raw bytes that its first
// line end would cut short, or a line that is not the password.
std::optional<TPasswordStop> ReadPasswordLine(int Fd, const std::string& Where, TSecretText& Password)
{
    if (!ReadLineInto(Fd, Password))
        return ReadFailure("password");
    if (!IsDiskFile(Fd))
        return std::nullopt;
    char Byte = 0;
    const long More = ReadSome(Fd, &Byte, 1);
    SecureZero(&Byte, 1);
    if (More < 0)
        return ReadFailure("password");
    if (More > 0)
        return TPasswordStop{exitUsage, Where + " holds more than one line; a key of any bytes is taken whole with "
                                                "--key-file or --key-fd; no file was touched"};
    return std::nullopt;
}

// A terminal is asked, whatever option led to it: a person types there.
std::optional<TPasswordStop> ReadFromDescriptor(int Fd, bool Key, const std::string& Where, TSecretText& Password)
{
    if (IsTerminal(Fd)) {
        const TTerminal Terminal(Fd);
        return AskTwice(Terminal, Password);
    }
    ReadAsBytes(Fd);
    return Key ? ReadKey(Fd, Password) : ReadPasswordLine(Fd, Where, Password);
}

std::optional<TPasswordStop> ReadFrom(const TCliOptions& Options, TSecretText& Password)
{
    const bool Key = Options.PasswordSource == TPasswordSource::KeyFile ||
                     Options.PasswordSource == TPasswordSource::KeyDescriptor;
    switch (Options.PasswordSource) {
    case TPasswordSource::Terminal: {
        const TTerminal Terminal;
        return AskTwice(Terminal, Password);
    }
    case TPasswordSource::Stdin:
        return ReadFromDescriptor(StandardInput, false, "the file on standard input", Password);
    case TPasswordSource::Descriptor:
    case TPasswordSource::KeyDescriptor:
        return ReadFromDescriptor(Options.PasswordFd, Key,
                                  "the file on descriptor " + std::to_string(Options.PasswordFd), Password);
    case TPasswordSource::File:
    case TPasswordSource::KeyFile:
        break;
    }
    const int Fd = OpenForReading(Options.PasswordFile);
    if (Fd < 0)
        return TPasswordStop{exitRunStopped, std::string("can't open the ") + (Key ? "key" : "password") + " file " +
                                                 Options.PasswordFile + ": " + std::strerror(errno) +
                                                 "; no file was touched"};
    auto Stop = ReadFromDescriptor(Fd, Key, "the password file " + Options.PasswordFile, Password);
    CloseDescriptor(Fd);
    return Stop;
}

} // namespace

std::optional<TPasswordStop> TakePassword(const TCliOptions& Options, TSecretText& Password)
{
    if (auto Stop = ReadFrom(Options, Password))
        return Stop;
    if (Password.empty() || Password.size() > LongestPassword)
        return TPasswordStop{exitUsage, "the password must be 1 to 32 bytes, not " + std::to_string(Password.size()) +
                                            "; no file was touched"};
    return std::nullopt;
}

} // namespace umorvek::cli
