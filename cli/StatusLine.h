#pragma once
// What a run shows on a terminal's stderr: one line with the file, where it
// stands in the list, how far its work has come, how fast and how long it
// has to go, redrawn in place; and the alert beep.
// Nothing at all when stderr is not a terminal, so logs and pipes stay clean.

#include <chrono>

#include "run/RunState.h"

namespace umorvek::cli {

class TStatusLine {
public:
    explicit TStatusLine(int Fd);

    // Redraws at most ten times a second; the first call always draws.
    void Show(const TProgress& Progress);
    // Erases the line, so that what comes next starts on a clean one.
    void Clear();
    void Beep();

private:
    using TClock = std::chrono::steady_clock;

    const int Fd;
    const bool Enabled;
    bool Drawn = false;
    bool EverDrawn = false;
    TClock::time_point WorkStart;
    TClock::time_point LastDraw;
};

} // namespace umorvek::cli
