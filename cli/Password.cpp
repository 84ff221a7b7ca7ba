#include "cli/Password.h"

#include <cerrno>
#include <cstring>

#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "cli/Terminal.h"
#include "operations/RunOperation.h"

namespace umorvek::cli {

namespace {

// The longest key Twofish takes: a longer password would only fail at the
// first file, or worse, after some.
constexpr std::size_t LongestPassword = 32;

// Scrubs a password however the function that holds it ends.
class TScrubOnExit {
public:
    explicit TScrubOnExit(std::string& Password) : Password(Password) {}
    ~TScrubOnExit() { ScrubPassword(Password); }
    TScrubOnExit(const TScrubOnExit&) = delete;
    TScrubOnExit& operator=(const TScrubOnExit&) = delete;

private:
    std::string& Password;
};

TPasswordStop ReadFailure()
{
    return {exitRunStopped, std::string("can't read the password: ") + std::strerror(errno) + "; no file was touched"};
}

// Asked on the terminal; on a second asking, compared with the first.
std::optional<TPasswordStop> Ask(const char* Prompt, std::string& Password)
{
    switch (AskPasswordOnTerminal(Prompt, Password)) {
    case TAnswer::Given:
        return std::nullopt;
    case TAnswer::NoTerminal:
        return TPasswordStop{exitUsage, "no terminal to ask for the password on; give it with --password-stdin, "
                                        "--password-file or --password-fd"};
    case TAnswer::ReadFailed:
        break;
    }
    return ReadFailure();
}

std::optional<TPasswordStop> AskTwice(std::string& Password)
{
    if (auto Stop = Ask("Enter Password: ", Password))
        return Stop;
    // A mistyped password would only show when the file is noise.
    std::string Repeated;
    const TScrubOnExit ScrubRepeated(Repeated);
    if (auto Stop = Ask("Repeat password: ", Repeated))
        return Stop;
    if (Repeated != Password)
        return TPasswordStop{exitRunStopped, "the two passwords differ; no file was touched"};
    return std::nullopt;
}

std::optional<TPasswordStop> ReadFirstLine(int Fd, std::string& Password)
{
    if (!ReadLineInto(Fd, Password))
        return ReadFailure();
    return std::nullopt;
}

std::optional<TPasswordStop> ReadFrom(const TCliOptions& Options, std::string& Password)
{
    switch (Options.PasswordSource) {
    case TPasswordSource::Terminal:
        return AskTwice(Password);
    case TPasswordSource::Stdin:
        // A person typing it gets the terminal's prompts, without echo.
        return IsTerminal(StandardInput) ? AskTwice(Password) : ReadFirstLine(StandardInput, Password);
    case TPasswordSource::Descriptor:
        return ReadFirstLine(Options.PasswordFd, Password);
    case TPasswordSource::File:
        break;
    }
    const int Fd = OpenForReading(Options.PasswordFile);
    if (Fd < 0)
        return TPasswordStop{exitRunStopped, "can't open the password file " + Options.PasswordFile + ": " +
                                                 std::strerror(errno) + "; no file was touched"};
    auto Stop = ReadFirstLine(Fd, Password);
    CloseDescriptor(Fd);
    return Stop;
}

} // namespace

std::optional<TPasswordStop> TakePassword(const TCliOptions& Options, std::string& Password)
{
    if (auto Stop = ReadFrom(Options, Password))
        return Stop;
    if (Password.empty() || Password.size() > LongestPassword)
        return TPasswordStop{exitUsage, "the password must be 1 to 32 bytes, not " + std::to_string(Password.size()) +
                                            "; no file was touched"};
    return std::nullopt;
}

} // namespace umorvek::cli
