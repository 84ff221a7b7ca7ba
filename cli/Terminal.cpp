#include "cli/Terminal.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <termios.h>
#include <unistd.h>

#include "crypto/Tools.h"

namespace umorvek::cli {

namespace {

inline constexpr std::size_t FillerLength = 125;

// The controlling terminal, closed when done; Fd is -1 without one.
class TTerminal {
public:
    TTerminal() : Fd(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
    ~TTerminal()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
    TTerminal(const TTerminal&) = delete;
    TTerminal& operator=(const TTerminal&) = delete;

    const int Fd;
};

// What a signal handler needs to give the terminal its echo back.
int EchoFd = -1;
termios EchoModes;

void RestoreEchoAndDie(int Signal)
{
    ::tcsetattr(EchoFd, TCSAFLUSH, &EchoModes);
    // The handler was reset on entry, so the signal now ends the process as
    // it would have without us.
    ::raise(Signal);
}

// Echo off on Fd for the lifetime of the object, and back on when an
// interrupt, quit, hang-up or termination ends the process meanwhile.
class TEchoOff {
public:
    explicit TEchoOff(int Fd)
    {
        if (::tcgetattr(Fd, &EchoModes) != 0)
            return;
        EchoFd = Fd;
        struct sigaction Action = {};
        Action.sa_handler = RestoreEchoAndDie;
        Action.sa_flags = SA_RESETHAND;
        sigemptyset(&Action.sa_mask);
        // A signal the caller ignores (under nohup, say) stays ignored.
        for (std::size_t I = 0; I < std::size(Signals); ++I)
            if (::sigaction(Signals[I], nullptr, &Saved[I]) == 0 && Saved[I].sa_handler != SIG_IGN)
                ::sigaction(Signals[I], &Action, nullptr);
        termios Quiet = EchoModes;
        Quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(Fd, TCSAFLUSH, &Quiet);
        Active = true;
    }
    ~TEchoOff()
    {
        if (!Active)
            return;
        ::tcsetattr(EchoFd, TCSAFLUSH, &EchoModes);
        for (std::size_t I = 0; I < std::size(Signals); ++I)
            ::sigaction(Signals[I], &Saved[I], nullptr);
        EchoFd = -1;
    }
    TEchoOff(const TEchoOff&) = delete;
    TEchoOff& operator=(const TEchoOff&) = delete;

private:
    static constexpr int Signals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};
    struct sigaction Saved[std::size(Signals)] = {};
    bool Active = false;
};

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

void WriteAll(int Fd, std::string_view Bytes)
{
    while (!Bytes.empty()) {
        const ssize_t Written = ::write(Fd, Bytes.data(), Bytes.size());
        if (Written < 0 && errno == EINTR)
            continue;
        if (Written <= 0)
            return;
        Bytes.remove_prefix(static_cast<std::size_t>(Written));
    }
}

void ReadLineInto(int Fd, std::string& Line)
{
    Line.clear();
    Line.reserve(FillerLength + 1);
    // One byte at a time: no buffer of ours holds more than the line, and
    // whatever follows the line stays unread.
    char Byte = 0;
    for (;;) {
        const ssize_t Got = ::read(Fd, &Byte, 1);
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got <= 0 || Byte == '\n')
            break;
        AppendByte(Line, Byte);
    }
    SecureZero(&Byte, 1);
    if (!Line.empty() && Line.back() == '\r')
        Line.pop_back();
}

bool AskPasswordOnTerminal(std::string& Password)
{
    const TTerminal Terminal;
    if (Terminal.Fd < 0)
        return false;
    {
        const TEchoOff Quiet(Terminal.Fd);
        WriteAll(Terminal.Fd, "Enter Password: ");
        ReadLineInto(Terminal.Fd, Password);
    }
    // The Enter that ended the line was not echoed.
    WriteAll(Terminal.Fd, "\n");
    return true;
}

bool AskYesOnTerminal(const std::string& Text)
{
    const TTerminal Terminal;
    if (Terminal.Fd < 0)
        return false;
    std::string Question = Text;
    for (char& C : Question)
        if (C == '\r')
            C = '\n';
    WriteAll(Terminal.Fd, Question + "\n[y/N] ");
    std::string Answer;
    ReadLineInto(Terminal.Fd, Answer);
    for (char& C : Answer)
        if (C >= 'A' && C <= 'Z')
            C = static_cast<char>(C - 'A' + 'a');
    return Answer == "y" || Answer == "yes";
}

} // namespace umorvek::cli
