#include "cli/Console.h"

#include <windows.h>

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <string>

#include "platform/Unicode.h"

#include <cerrno>
#include <string>

namespace umorvek::cli {

namespace {

HANDLE HandleOf(int Fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(Fd)); }

// One of the console's own buffers as a descriptor of the C runtime, which
// then owns the handle; -1 without a console.
int OpenConsoleBuffer(const wchar_t* Name, int Mode)
{
    const HANDLE Handle = ::CreateFileW(Name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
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

bool IsConsole(HANDLE Handle)
{
    DWORD Modes = 0;
    return ::GetConsoleMode(Handle, &Modes) != 0;
}

// The UTF-8 bytes of what was typed, one UTF-16 unit read at a time (the
// console's own code page would turn a password's letters into other
// bytes than Linux and the window give them). What one unit gave and the
// reader has not taken yet waits here, zero-filled once taken.
struct TTypedBytes {
    char Bytes[4] = {};
    int Count = 0;
    int At = 0;
    platform::TUtf16Decoder Decoder;
};

long ReadConsoleBytes(HANDLE Console, char* Out, std::size_t Size)
{
    static TTypedBytes Typed;
    while (Typed.At == Typed.Count) {
        wchar_t Unit = 0;
        DWORD Got = 0;
        if (!::ReadConsoleW(Console, &Unit, 1, &Got, nullptr))
            return -1;
        if (Got == 0)
            return 0;
        const int Length = Typed.Decoder.Put(static_cast<char16_t>(Unit), Typed.Bytes);
        ::SecureZeroMemory(&Unit, sizeof Unit);
        if (Length < 0) {
            errno = EILSEQ;
            return -1;
        }
        Typed.Count = Length;
        Typed.At = 0;
    }
    std::size_t Done = 0;
    while (Done < Size && Typed.At < Typed.Count)
        Out[Done++] = Typed.Bytes[Typed.At++];
    if (Typed.At == Typed.Count) {
        ::SecureZeroMemory(Typed.Bytes, sizeof Typed.Bytes);
        Typed.Count = Typed.At = 0;
    }
    return static_cast<long>(Done);
}

// UTF-8 shown on the console as the characters it encodes, whatever the
// console's code page; a stray byte shows as the replacement character.
long WriteConsoleBytes(HANDLE Console, const char* Bytes, std::size_t Size)
{
    const int Length = ::MultiByteToWideChar(CP_UTF8, 0, Bytes, static_cast<int>(Size), nullptr, 0);
    std::wstring Wide(static_cast<std::size_t>(Length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, Bytes, static_cast<int>(Size), Wide.data(), Length);
    for (std::size_t Done = 0; Done < Wide.size();) {
        DWORD Put = 0;
        if (!::WriteConsoleW(Console, Wide.data() + Done, static_cast<DWORD>(Wide.size() - Done), &Put, nullptr) || Put == 0)
            return -1;
        Done += Put;
    }
    return static_cast<long>(Size);
}

} // namespace

long ReadSome(int Fd, void* Buffer, std::size_t Size)
{
    const unsigned Most = static_cast<unsigned>(Size < 0x40000000 ? Size : 0x40000000);
    if (const HANDLE Handle = HandleOf(Fd); IsConsole(Handle))
        return ReadConsoleBytes(Handle, static_cast<char*>(Buffer), Most);
    return ::_read(Fd, Buffer, Most);
}

long WriteSome(int Fd, const void* Buffer, std::size_t Size)
{
    const unsigned Most = static_cast<unsigned>(Size < 0x40000000 ? Size : 0x40000000);
    if (const HANDLE Handle = HandleOf(Fd); IsConsole(Handle))
        return WriteConsoleBytes(Handle, static_cast<const char*>(Buffer), Most);
    return ::_write(Fd, Buffer, Most);
}

int OpenForReading(const std::string& Path)
{
    // The name as UTF-16, exactly, or no file at all.
    const auto Wide = platform::Utf16FromUtf8(Path);
    if (!Wide || Wide->empty() || Wide->find(u'\0') != std::u16string::npos) {
        errno = EINVAL;
        return -1;
    }
    return ::_wopen(reinterpret_cast<const wchar_t*>(Wide->c_str()), _O_RDONLY | _O_BINARY);
}

void CloseDescriptor(int Fd) { ::_close(Fd); }

bool IsTerminal(int Fd)
{
    // A console, not merely a character device such as NUL.
    return IsConsole(HandleOf(Fd));
}

bool IsDiskFile(int Fd) { return ::GetFileType(HandleOf(Fd)) == FILE_TYPE_DISK; }

void ReadAsBytes(int Fd) { ::_setmode(Fd, _O_BINARY); }
void WriteAsBytes(int Fd) { ::_setmode(Fd, _O_BINARY); }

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
    InFd = OpenConsoleBuffer(L"CONIN$", _O_RDONLY);
    OutFd = OpenConsoleBuffer(L"CONOUT$", _O_WRONLY);
}

// A process has one console: any console handle it holds leads there.
TTerminal::TTerminal(int) : TTerminal() {}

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
