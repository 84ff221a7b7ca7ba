#include "cli/Console.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <string>

namespace umorvek::cli {

namespace {

HANDLE HandleOf(int Fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(Fd)); }

// One of the console's own buffers as a descriptor of the C runtime, which
// then owns the handle; -1 without a console.
int OpenConsoleBuffer(const char* Name, int Mode)
{
    const HANDLE Handle = ::CreateFileA(Name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
    if (Handle == INVALID_HANDLE_VALUE)
        return -1;
    const int Fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(Handle), Mode | _O_BINARY);
    if (Fd < 0)
        ::CloseHandle(Handle);
    return Fd;
}

// What the console control handler needs to give the console its echo back.
HANDLE EchoInput = INVALID_HANDLE_VALUE;
DWORD EchoModes = 0;

BOOL WINAPI RestoreEcho(DWORD)
{
    ::SetConsoleMode(EchoInput, EchoModes);
    // Not handled: the system ends the process as it would have without us.
    return FALSE;
}

} // namespace

long ReadSome(int Fd, void* Buffer, std::size_t Size)
{
    return ::_read(Fd, Buffer, static_cast<unsigned>(Size < 0x40000000 ? Size : 0x40000000));
}

long WriteSome(int Fd, const void* Buffer, std::size_t Size)
{
    return ::_write(Fd, Buffer, static_cast<unsigned>(Size < 0x40000000 ? Size : 0x40000000));
}

int OpenForReading(const std::string& Path)
{
    // The name as UTF-16, exactly, or no file at all.
    const int Length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Path.data(), static_cast<int>(Path.size()), nullptr, 0);
    std::wstring Wide(static_cast<std::size_t>(Length), L'\0');
    if (Path.empty() || Length <= 0 || Path.find('\0') != std::string::npos ||
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Path.data(), static_cast<int>(Path.size()), Wide.data(), Length) != Length) {
        errno = EINVAL;
        return -1;
    }
    return ::_wopen(Wide.c_str(), _O_RDONLY | _O_BINARY);
}

void CloseDescriptor(int Fd) { ::_close(Fd); }

bool IsTerminal(int Fd)
{
    // A console, not merely a character device such as NUL.
    DWORD Modes = 0;
    return ::GetConsoleMode(HandleOf(Fd), &Modes) != 0;
}

bool TakesLineRedraws(int Fd)
{
    DWORD Modes = 0;
    const HANDLE Console = HandleOf(Fd);
    if (!::GetConsoleMode(Console, &Modes))
        return false;
    return (Modes & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           ::SetConsoleMode(Console, Modes | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

std::size_t TerminalColumns(int Fd)
{
    CONSOLE_SCREEN_BUFFER_INFO Info;
    if (!::GetConsoleScreenBufferInfo(HandleOf(Fd), &Info) || Info.srWindow.Right <= Info.srWindow.Left)
        return 80;
    return static_cast<std::size_t>(Info.srWindow.Right - Info.srWindow.Left + 1);
}

TTerminal::TTerminal()
{
    InFd = OpenConsoleBuffer("CONIN$", _O_RDONLY);
    OutFd = OpenConsoleBuffer("CONOUT$", _O_WRONLY);
}

TTerminal::~TTerminal()
{
    if (InFd >= 0)
        ::_close(InFd);
    if (OutFd >= 0)
        ::_close(OutFd);
}

TEchoOff::TEchoOff(const TTerminal& Terminal)
{
    if (!Terminal.Present() || !::GetConsoleMode(HandleOf(Terminal.InFd), &EchoModes))
        return;
    EchoInput = HandleOf(Terminal.InFd);
    ::SetConsoleCtrlHandler(RestoreEcho, TRUE);
    ::SetConsoleMode(EchoInput, EchoModes & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    Active = true;
}

TEchoOff::~TEchoOff()
{
    if (!Active)
        return;
    ::SetConsoleMode(EchoInput, EchoModes);
    ::SetConsoleCtrlHandler(RestoreEcho, FALSE);
    EchoInput = INVALID_HANDLE_VALUE;
}

} // namespace umorvek::cli
