#pragma once
// Where the lines of a run go on standard output (on standard error when
// that carries the bytes of --stdout): as the window's log shows them,
// failure lines only (--quiet), or one JSON object a line (--json).

#include <string>

#include "cli/Arguments.h"
#include "run/RunState.h"

namespace umorvek::cli {

class TRunOutput {
public:
    // Operation names the run in JSON; State tells which entry and file a
    // line is about.
    TRunOutput(const TCliOptions& Options, std::string Operation, const TRunState& State);

    // False, with errno set, when the line could not be written.
    bool Line(const std::string& Text, bool Failure);

private:
    std::string JsonLine(const std::string& Text, bool Failure) const;

    const int Fd;
    const bool Quiet;
    const bool Json;
    const bool ToTerminal;
    const std::string Operation;
    const TRunState& State;
};

// Text as a JSON string, quotes included: valid UTF-8 as it is, with the
// escapes JSON requires, and each byte that is not part of valid UTF-8 as
// \udcXX, as Python's surrogateescape reads it back.
std::string JsonString(const std::string& Text);

} // namespace umorvek::cli
