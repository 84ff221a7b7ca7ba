#pragma once
// What umorvek-cli asks of the system's terminal: the standard streams, raw
// reads and writes, the terminal the person sits at (the controlling
// terminal on POSIX, the console on Windows) and its echo.

#include <cstddef>
#include <string>

namespace umorvek::cli {

inline constexpr int StandardInput = 0;
inline constexpr int StandardOutput = 1;
inline constexpr int StandardError = 2;

// Bytes read into or written from Buffer, retrying interrupted calls and
// waiting while a non-blocking descriptor is not ready; 0 at the end of the
// input, negative on a failure, with errno set. A Windows console is read
// and written in UTF-16, and these bytes are its UTF-8.
long ReadSome(int Fd, void* Buffer, std::size_t Size);
long WriteSome(int Fd, const void* Buffer, std::size_t Size);

// A file opened for reading as a descriptor of ours, by its UTF-8 name;
// negative, with errno set, when it cannot be. CloseDescriptor closes it.
int OpenForReading(const std::string& Path);
void CloseDescriptor(int Fd);

// Whether Fd is a terminal a person reads.
bool IsTerminal(int Fd);
// Whether Fd reads a file on a disk, whose end comes without waiting.
bool IsDiskFile(int Fd);
// Fd's bytes come to ReadSome as they are, whatever the C runtime would
// make of them (Windows' text mode turns CR LF into LF and ends at Ctrl-Z).
void ReadAsBytes(int Fd);
// The bytes given to WriteSome reach Fd as they are (Windows' text mode
// would put a CR before each LF).
void WriteAsBytes(int Fd);
// Whether Fd is a terminal that redraws a line in place ("\r" and the
// erase-line sequence), after turning that on where it must be asked for.
bool TakesLineRedraws(int Fd);
// The terminal's width in columns; 80 when it does not say.
std::size_t TerminalColumns(int Fd);

// The terminal the person sits at, whatever the standard streams are,
// closed when done; both descriptors are -1 without one. Given a
// descriptor that IsTerminal, the terminal it reads, opened anew for
// reading and writing whatever the descriptor was opened for.
class TTerminal {
public:
    TTerminal();
    explicit TTerminal(int Fd);
    ~TTerminal();
    TTerminal(const TTerminal&) = delete;
    TTerminal& operator=(const TTerminal&) = delete;

    bool Present() const { return InFd >= 0 && OutFd >= 0; }
    int InFd = -1;
    int OutFd = -1;
};

// Echo off on the terminal for the lifetime of the object, and back on when
// an interrupt, a hang-up or a termination ends the process meanwhile.
class TEchoOff {
public:
    explicit TEchoOff(const TTerminal& Terminal);
    ~TEchoOff();
    TEchoOff(const TEchoOff&) = delete;
    TEchoOff& operator=(const TEchoOff&) = delete;

private:
    bool Active = false;
};

} // namespace umorvek::cli
