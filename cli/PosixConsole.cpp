#include "cli/Console.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace umorvek::cli {

namespace {

// What a signal handler needs to give the terminal its echo back.
int EchoFd = -1;
termios EchoModes;

constexpr int EchoSignals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};
struct sigaction SavedActions[std::size(EchoSignals)] = {};

void RestoreEchoAndDie(int Signal)
{
    ::tcsetattr(EchoFd, TCSAFLUSH, &EchoModes);
    // The handler was reset on entry, so the signal now ends the process as
    // it would have without us.
    ::raise(Signal);
}

} // namespace

namespace {

// Whether a call that failed with errno may be made again: after an
// interrupt, or once a non-blocking descriptor is ready for it.
bool MayRetry(int Fd, short Ready)
{
    if (errno == EINTR)
        return true;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
        return false;
    pollfd Wait = {Fd, Ready, 0};
    while (::poll(&Wait, 1, -1) < 0)
        if (errno != EINTR)
            return false;
    return true;
}

} // namespace

long ReadSome(int Fd, void* Buffer, std::size_t Size)
{
    for (;;) {
        const ssize_t Got = ::read(Fd, Buffer, Size);
        if (Got >= 0 || !MayRetry(Fd, POLLIN))
            return static_cast<long>(Got);
    }
}

long WriteSome(int Fd, const void* Buffer, std::size_t Size)
{
    for (;;) {
        const ssize_t Put = ::write(Fd, Buffer, Size);
        if (Put >= 0 || !MayRetry(Fd, POLLOUT))
            return static_cast<long>(Put);
    }
}

int OpenForReading(const std::string& Path)
{
    if (Path.find('\0') != std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    return ::open(Path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
}

void CloseDescriptor(int Fd) { ::close(Fd); }

bool IsTerminal(int Fd) { return ::isatty(Fd) == 1; }

bool IsDiskFile(int Fd)
{
    struct stat St;
    return ::fstat(Fd, &St) == 0 && S_ISREG(St.st_mode);
}

// Bytes are bytes here.
void ReadAsBytes(int) {}
void WriteAsBytes(int) {}

bool TakesLineRedraws(int Fd) { return IsTerminal(Fd); }

std::size_t TerminalColumns(int Fd)
{
    winsize Size = {};
    return ::ioctl(Fd, TIOCGWINSZ, &Size) == 0 && Size.ws_col > 0 ? Size.ws_col : 80;
}

TTerminal::TTerminal()
{
    const int Fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    InFd = Fd;
    OutFd = Fd;
}

TTerminal::TTerminal(int Fd)
{
    // Through its name, as the descriptor may be open for reading only and
    // the prompt must be shown; when the name cannot be opened, the
    // descriptor itself still turns the echo off.
    char Name[PATH_MAX];
    int Own = ::ttyname_r(Fd, Name, sizeof Name) == 0 ? ::open(Name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (Own < 0)
        Own = ::fcntl(Fd, F_DUPFD_CLOEXEC, 0);
    InFd = Own;
    OutFd = Own;
}

TTerminal::~TTerminal()
{
    if (InFd >= 0)
        ::close(InFd);
}

TEchoOff::TEchoOff(const TTerminal& Terminal)
{
    if (!Terminal.Present() || ::tcgetattr(Terminal.InFd, &EchoModes) != 0)
        return;
    EchoFd = Terminal.InFd;
    struct sigaction Action = {};
    Action.sa_handler = RestoreEchoAndDie;
    Action.sa_flags = SA_RESETHAND;
    sigemptyset(&Action.sa_mask);
    // A signal the caller ignores (under nohup, say) stays ignored.
    for (std::size_t I = 0; I < std::size(EchoSignals); ++I)
        if (::sigaction(EchoSignals[I], nullptr, &SavedActions[I]) == 0 && SavedActions[I].sa_handler != SIG_IGN)
            ::sigaction(EchoSignals[I], &Action, nullptr);
    termios Quiet = EchoModes;
    Quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(EchoFd, TCSAFLUSH, &Quiet);
    Active = true;
}

TEchoOff::~TEchoOff()
{
    if (!Active)
        return;
    ::tcsetattr(EchoFd, TCSAFLUSH, &EchoModes);
    for (std::size_t I = 0; I < std::size(EchoSignals); ++I)
        ::sigaction(EchoSignals[I], &SavedActions[I], nullptr);
    EchoFd = -1;
}

} // namespace umorvek::cli
