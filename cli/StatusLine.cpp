#include "cli/StatusLine.h"

#include <cstdio>

#include "cli/Console.h"
#include "cli/Terminal.h"
#include "operations/ShownText.h"

namespace umorvek::cli {

namespace {

constexpr auto RedrawInterval = std::chrono::milliseconds(100);
constexpr char EraseLine[] = "\r\033[K";

// The name as it may be shown: escaped like the log lines, and, when wider
// than the room, cut to its end, where the file's own name is.
std::string ShownName(const std::string& Name, std::size_t Room)
{
    const std::string Shown = ShownSafely(Name);
    if (Shown.size() <= Room)
        return Shown;
    if (Room <= 3)
        return "";
    std::size_t Start = Shown.size() - (Room - 3);
    // Never start inside a UTF-8 sequence.
    while (Start < Shown.size() && (static_cast<unsigned char>(Shown[Start]) & 0xC0) == 0x80)
        ++Start;
    return "..." + Shown.substr(Start);
}

} // namespace

TStatusLine::TStatusLine(int Fd) : Fd(Fd), Enabled(TakesLineRedraws(Fd)) {}

void TStatusLine::Show(const TProgress& Progress)
{
    if (!Enabled)
        return;
    const auto Now = TClock::now();
    if (Progress.Done == 0)
        WorkStart = Now;
    if (EverDrawn && Now - LastDraw < RedrawInterval)
        return;
    EverDrawn = true;
    LastDraw = Now;

    std::string Tail;
    char Figure[64];
    // Where in the list: the entry, and the file among the entry's matches.
    if (Progress.Entries > 1) {
        std::snprintf(Figure, sizeof Figure, "  entry %zu/%zu", Progress.Entry + 1, Progress.Entries);
        Tail += Figure;
    }
    if (Progress.Matches > 1) {
        std::snprintf(Figure, sizeof Figure, "  file %zu/%zu", Progress.Match + 1, Progress.Matches);
        Tail += Figure;
    }
    if (Progress.Passes > 0) {
        std::snprintf(Figure, sizeof Figure, "  pass %d/%d", Progress.Pass, Progress.Passes);
        Tail += Figure;
    }
    const int64_t Percent = Progress.Total > 0 ? Progress.Done * 100 / Progress.Total : 100;
    std::snprintf(Figure, sizeof Figure, "  %3lld%%", static_cast<long long>(Percent));
    Tail += Figure;
    const double Seconds = std::chrono::duration<double>(Now - WorkStart).count();
    if (Seconds > 0 && Progress.Done > 0) {
        const double Rate = static_cast<double>(Progress.Done) / Seconds;
        const auto Left = static_cast<long long>(static_cast<double>(Progress.Total - Progress.Done) / Rate + 0.5);
        std::snprintf(Figure, sizeof Figure, "  %.1f MB/s  %lld:%02lld left", Rate / 1e6, Left / 60, Left % 60);
        Tail += Figure;
    }

    const std::size_t Columns = TerminalColumns(Fd);
    // One column short of the width, so the cursor never wraps to a new line.
    const std::size_t Room = Columns > Tail.size() + 1 ? Columns - Tail.size() - 1 : 0;
    // Appended piece by piece: GCC 12 takes the chain of operator+ for an
    // overlapping copy at -O2 and warns.
    std::string Line = "\r";
    Line += ShownName(Progress.File, Room);
    Line += Tail;
    Line += "\033[K";
    WriteAll(Fd, Line);
    Drawn = true;
}

void TStatusLine::Clear()
{
    if (!Drawn)
        return;
    WriteAll(Fd, EraseLine);
    Drawn = false;
}

void TStatusLine::Beep()
{
    if (Enabled)
        WriteAll(Fd, "\a");
}

} // namespace umorvek::cli
